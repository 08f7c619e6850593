#pragma once

// The texts of the update strip, the updates section and the download dialog: X(id, English,
// Sinhala), joined into VK_ALL_TEXTS (strings.h). The download's failure texts stay English.

// clang-format off
#define VK_TEXTS_UPDATE(X) \
    /* Update strip */ \
    X(updateBannerTemplate, "A new Varnoke ({release}) is ready.", "අලුත් Varnoke ({release}) එක සූදානම්.") \
    X(updateSee, "See", "බලන්න") \
    X(updateLater, "Later", "පස්සේ") \
    /* Updates section */ \
    X(updatesTitle, "Updates", "යාවත්කාලීන") \
    X(autoUpdateCheck, "Check for updates automatically", "යාවත්කාලීන ස්වයංක්රීයව පරීක්ෂා කරන්න") \
    X(autoUpdateCheckHelp, "Once a day, on the Ostrivane website. Nothing about your shop is sent.", "දවසකට වරක්, Ostrivane වෙබ් අඩවියෙන්. ඔබේ වෙළඳසැල ගැන කිසිවක් යවන්නේ නැහැ.") \
    X(checkNow, "Check now", "දැන් පරීක්ෂා කරන්න") \
    X(checkingNow, "Checking…", "පරීක්ෂා කරමින්…") \
    X(lastCheckedTemplate, "Last checked {time}", "අවසන් වරට පරීක්ෂා කළේ {time}") \
    X(updateUpToDate, "You have the newest Varnoke.", "ඔබ ළඟ තියෙන්නේ අලුත්ම Varnoke එක.") \
    X(updateNoInternet, "Could not reach the internet. Try again later.", "අන්තර්ජාලයට සම්බන්ධ වෙන්න බැරි වුණා. පස්සේ ආයෙත් උත්සාහ කරන්න.") \
    X(updateNotAvailable, "The update on the Ostrivane website is not ready yet. Try again later.", "Ostrivane වෙබ් අඩවියේ යාවත්කාලීනය තවම සූදානම් නැහැ. පස්සේ ආයෙත් උත්සාහ කරන්න.") \
    X(updateBadFile, "The update couldn't be checked, so it wasn't used. Try again later.", "යාවත්කාලීනය පරීක්ෂා කරන්න බැරි වුණ නිසා ඒක පාවිච්චි කළේ නැහැ. පස්සේ ආයෙත් උත්සාහ කරන්න.") \
    X(updateReadyTemplate, "Varnoke {release} is ready", "Varnoke {release} සූදානම්") \
    X(noUpdateFileHere, "There is no update file for this computer yet. Ask Ostrivane.", "මේ පරිගණකයට තවම යාවත්කාලීන ෆයිල් එකක් නැහැ. Ostrivane ගෙන් අහන්න.") \
    X(downloadAndInstallTemplate, "Download and install ({size})", "බාගෙන ස්ථාපනය කරන්න ({size})") \
    X(updatesOff, "This copy of Varnoke does not check for updates.", "මේ Varnoke පිටපත යාවත්කාලීන පරීක්ෂා කරන්නේ නැහැ.") \
    /* Download dialog and the last question */ \
    X(downloadingTemplate, "Downloading… {percent}%", "බාගන්නවා… {percent}%") \
    X(updateFailedTemplate, "The update could not be downloaded: {error}", "යාවත්කාලීනය බාගන්න බැරි වුණා: {error}") \
    X(updateClose, "Close", "වසන්න") \
    X(installNow, "Install now", "දැන් ස්ථාපනය කරන්න") \
    X(shopBackedUp, "Your shop is backed up.", "ඔබේ වෙළඳසැල බැකප් කරලා තියෙනවා.") \
    X(shopNotBackedUp, "Your shop could not be backed up just now.", "ඔබේ වෙළඳසැල මේ වෙලාවේ බැකප් කරන්න බැරි වුණා.") \
    X(portableInstallText, "Varnoke now closes, puts the new version in its folder and opens again.", "Varnoke දැන් වැහිලා, අලුත් සංස්කරණය එහි ෆෝල්ඩරයට දාලා ආයෙත් ඇරෙනවා.") \
    X(setupInstallText, "Varnoke now closes and the update starts: press Update, then Finish.", "Varnoke දැන් වැහිලා යාවත්කාලීනය පටන් ගන්නවා: Update ඔබලා, ඊට පස්සේ Finish ඔබන්න.")
// clang-format on
