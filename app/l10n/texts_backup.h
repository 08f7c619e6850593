#pragma once

// The texts of backups and the full export: X(id, English, Sinhala), as texts_frame.h. Texts with
// {placeholders} are filled where they are used.

// clang-format off
#define VK_TEXTS_BACKUP(X) \
    /* Backup section */ \
    X(backupHeading, "Backup", "බැකප්") \
    X(backupIntro, "Varnoke backs up your shop every day, locked with the owner's PIN. Pick a USB stick, Google Drive or OneDrive folder, so nothing is lost if this computer breaks.", "Varnoke හැමදාම ඔබේ කඩේ බැකප් කරනවා, හිමිකරුගේ PIN එකෙන් අගුළු දාලා. මේ පරිගණකය කැඩුණත් කිසිවක් නැති නොවෙන්න USB එකක්, Google Drive හෝ OneDrive ෆෝල්ඩරයක් තෝරන්න.") \
    X(backupFolderNotChosen, "Backup folder: not chosen yet", "බැකප් ෆෝල්ඩරය: තාම තෝරලා නැහැ") \
    X(backupFolderTemplate, "Backup folder: {path}", "බැකප් ෆෝල්ඩරය: {path}") \
    X(lastBackupTemplate, "Last backup: {time}", "අන්තිම බැකප් එක: {time}") \
    X(warnNoFolder, "Pick a backup folder, so nothing is lost if this computer breaks.", "මේ පරිගණකය කැඩුණත් කිසිවක් නැති නොවෙන්න බැකප් ෆෝල්ඩරයක් තෝරන්න.") \
    X(warnUnreachable, "Varnoke can't find your backup folder. Is the USB stick plugged in?", "Varnoke ට ඔබේ බැකප් ෆෝල්ඩරය හොයාගන්න බැහැ. USB එක ගහලා තියෙනවද?") \
    X(warnNotWorking, "The automatic backup is not working. Press here to back up now.", "ස්වයංක්රීය බැකප් එක වැඩ කරන්නේ නැහැ. දැන් බැකප් කරන්න මෙතන ඔබන්න.") \
    X(warnNeedsOwner, "Sign in as the owner once so the backup can be locked.", "බැකප් එක අගුළු දාන්න එක පාරක් හිමිකරු විදියට ඇතුළු වෙන්න.") \
    X(warnClockBehindTemplate, "Some backups are dated after today, so they are kept for now. If this computer's date is right, they are cleared like any old backup after {n} more days of backups.", "සමහර බැකප් වල දිනය අදට පස්සේ, ඒ නිසා දැනට ඒවා තියාගන්නවා. මේ පරිගණකයේ දිනය හරි නම්, තව බැකප් දවස් {n} කට පස්සේ පරණ බැකප් වගේම ඒවා මකනවා.") \
    X(chooseBackupFolder, "Choose backup folder", "බැකප් ෆෝල්ඩරය තෝරන්න") \
    X(changeBackupFolder, "Change folder", "ෆෝල්ඩරය වෙනස් කරන්න") \
    X(backUpNow, "Back up now", "දැන් බැකප් කරන්න") \
    X(useForBackups, "Use for backups", "බැකප් වලට පාවිච්චි කරන්න") \
    X(movingHeading, "Moving to a new computer?", "අලුත් පරිගණකයකට මාරු වෙනවද?") \
    X(movingText, "Saves your shop in one file, locked with your PIN, then clears this computer. On the new one, choose \"Bring your data\".", "ඔබේ කඩේ ඔබේ PIN එකෙන් අගුළු දාපු එක ෆයිල් එකක සේව් කරලා, මේ පරිගණකය හිස් කරනවා. අලුත් එකේ \"ඔබේ දත්ත ගෙන එන්න\" තෝරන්න.") \
    X(changeDevice, "Change device", "උපාංගය වෙනස් කරන්න") \
    X(resetHeading, "Start again with an empty shop?", "හිස් කඩේකින් ආයෙත් පටන් ගන්නවද?") \
    X(resetText, "Empties this shop and starts again at Setup. Varnoke itself stays on this computer. Your old shop is saved first, locked with your PIN, so \"Restore from backup\" can bring it back.", "මේ කඩේ හිස් කරලා සැකසීමෙන් ආයෙත් පටන් ගන්නවා. Varnoke එක මේ පරිගණකයේම තියෙනවා. ඔබේ පරණ කඩේ මුලින්ම ඔබේ PIN එකෙන් අගුළු දාලා සේව් කරනවා, ඒ නිසා \"බැකප් එකකින් ආපසු ගන්න\" එකෙන් ඒක ආපහු ගේන්න පුළුවන්.") \
    X(resetShop, "Reset this shop", "මේ කඩේ අලුතින් පටන් ගන්න") \
    X(leavingHeading, "Leaving Varnoke on this computer?", "මේ පරිගණකයේ Varnoke පාවිච්චිය නවත්තනවද?") \
    X(leavingText, "Saves everything, locked with your PIN, to a folder you pick (and to your backup folder, if you have one). Then your shop and its old backups are cleared from this computer, so Varnoke can be deleted. You'll type \"Ostrivane\" and your PIN.", "ඔබ තෝරන ෆෝල්ඩරයකට (බැකප් ෆෝල්ඩරයක් තියෙනවා නම් ඒකටත්) ඔක්කොම ඔබේ PIN එකෙන් අගුළු දාලා සේව් කරනවා. ඊට පස්සේ ඔබේ කඩේ සහ ඒකේ පරණ බැකප් මේ පරිගණකයෙන් හිස් කරනවා, එතකොට Varnoke මකන්න පුළුවන්. ඔබ \"Ostrivane\" සහ ඔබේ PIN එක ටයිප් කරන්න ඕනේ.") \
    X(removeFromComputer, "Remove from this computer", "මේ පරිගණකයෙන් ඉවත් කරන්න") \
    X(backedUp, "Backed up.", "බැකප් කළා.") \
    X(backedUpNoFolder, "Backed up on this computer, but Varnoke can't find your backup folder.", "මේ පරිගණකයේ බැකප් කළා, හැබැයි Varnoke ට ඔබේ බැකප් ෆෝල්ඩරය හොයාගන්න බැහැ.") \
    X(backedUpFolderRefused, "Backed up on this computer, but your backup folder refused the copy: {reason}", "මේ පරිගණකයේ බැකප් කළා, හැබැයි ඔබේ බැකප් ෆෝල්ඩරය පිටපත ගත්තේ නැහැ: {reason}") \
    X(warnFolderRefused, "Your backup folder refused the last copy: {reason}", "ඔබේ බැකප් ෆෝල්ඩරය අන්තිම පිටපත ගත්තේ නැහැ: {reason}") \
    X(couldNotBackUp, "Could not back up just now.", "දැන් බැකප් කරන්න බැරි වුණා.") \
    /* Backup warning strip */ \
    X(askOwnerToFix, "Ask the owner to fix this.", "මේක හදන්න හිමිකරුගෙන් ඉල්ලන්න.") \
    /* Updated message */ \
    X(updatedTitle, "Varnoke is updated", "Varnoke අප්ඩේට් වුණා") \
    X(updatedBodyTemplate, "This is now Varnoke {version}.\n\nYour bills, products and customers are all kept. A safety copy of your shop was saved first.", "දැන් මේ Varnoke {version}.\n\nඔබේ බිල්පත්, භාණ්ඩ සහ ගනුදෙනුකරුවන් ඔක්කොම තියෙනවා. මුලින්ම ඔබේ කඩේ ආරක්ෂිත පිටපතක් සේව් කළා.") \
    X(whatsNew, "What's new in V1.3.0", "V1.3.0 හි අලුත් දේ") \
    X(whatsNew1, "Jobs have colours: grey for pending, yellow for in progress, green for ready, red when late.", "වැඩ වලට පාට තියෙනවා: බලාපොරොත්තුවෙන් නම් අළු, කරගෙන යනවා නම් කහ, සූදානම් නම් කොළ, පරක්කු නම් රතු.") \
    X(whatsNew2, "The customer's name is the first line of each job.", "හැම වැඩකම පළමු පේළිය ගනුදෙනුකරුගේ නම.") \
    X(whatsNew3, "Search on Bills, Quotations and Money owed: by number, item, customer or phone.", "බිල්පත්, මිල ගණන් සහ ගෙවිය යුතු මුදල් වල සොයන්න: අංකය, බඩුව, ගනුදෙනුකරු හෝ දුරකථනය අනුව.") \
    X(whatsNew4, "One clearer font everywhere.", "හැම තැනම වඩා පැහැදිලි එක අකුරක්.") \
    X(whatsNew5, "Settings > Updates says so when an update is not online yet.", "අප්ඩේට් එකක් තාම ඔන්ලයින් නැති වෙලාවට සැකසුම් > අප්ඩේට් එකේ ඒක කියනවා.") \
    X(whatsNew6, "From V1.2.0: Jobs, for work customers come back for. Turn it on in Settings > Jobs.", "V1.2.0 සිට: ගනුදෙනුකරුවන් ආපහු එන වැඩ වලට වැඩ. සැකසුම් > වැඩ එකෙන් ඒක දාන්න.") \
    /* Full export */ \
    X(saveFullCopy, "Save a full copy", "සම්පූර්ණ පිටපතක් සේව් කරන්න") \
    X(exportHere, "Export here", "මෙතනට එක්ස්පෝට් කරන්න") \
    X(exportPinMessage, "To lock the backup file, type your owner PIN.", "බැකප් ෆයිල් එක අගුළු දාන්න, ඔබේ හිමිකරු PIN එක ටයිප් කරන්න.") \
    X(savedToTemplate, "Saved to {path}. The backup is locked with the owner PIN, but the spreadsheets aren't, so keep this folder private.", "{path} වෙත සේව් කළා. බැකප් එක හිමිකරුගේ PIN එකෙන් අගුළු දාලා, හැබැයි ස්ප්රෙඩ්ෂීට් අගුළු දාලා නැහැ, ඒ නිසා මේ ෆෝල්ඩරය රහසිගතව තියාගන්න.") \
    X(couldNotSaveTemplate, "Could not save: {error}", "සේව් කරන්න බැරි වුණා: {error}")

// Messages of the backup layer that screens show through S::known: X(English, Sinhala).
#define VK_KNOWN_BACKUP(X) \
    X("That is not a Varnoke backup. Pick a file that ends in \".varnoke\" or \".sqlite\".", "ඒක Varnoke බැකප් එකක් නෙවෙයි. \".varnoke\" හෝ \".sqlite\" වලින් ඉවර වෙන ෆයිල් එකක් තෝරන්න.") \
    X("That PIN doesn't open this backup. Use an owner's PIN the shop had when it was made.", "ඒ PIN එකෙන් මේ බැකප් එක ඕපන් වෙන්නේ නැහැ. ඒක හදපු වෙලාවේ කඩේ හිටපු හිමිකරුවෙකුගේ PIN එක පාවිච්චි කරන්න.") \
    X("That backup file is damaged, or it was changed.", "ඒ බැකප් ෆයිල් එක කැඩිලා, නැත්නම් ඒක වෙනස් කරලා.") \
    X("That backup file is damaged.", "ඒ බැකප් ෆයිල් එක කැඩිලා.") \
    X("The backup could not be locked with the owner PIN.", "හිමිකරුගේ PIN එකෙන් බැකප් එක අගුළු දාන්න බැරි වුණා.") \
    X("The backup could not be locked, so nothing was copied to the backup folder.", "බැකප් එක අගුළු දාන්න බැරි වුණා, ඒ නිසා බැකප් ෆෝල්ඩරයට කිසිවක් කොපි කළේ නැහැ.") \
    X("The backup folder cannot be found", "බැකප් ෆෝල්ඩරය හොයාගන්න බැහැ") \
    X("The folder you chose is full. Free some space on it, or choose another folder, then try again.", "ඔබ තෝරපු ෆෝල්ඩරය පිරිලා. ඒකේ ඉඩ ටිකක් හිස් කරලා, නැත්නම් වෙන ෆෝල්ඩරයක් තෝරලා, ආයෙත් උත්සාහ කරන්න.") \
    X("Varnoke cannot write in the folder you chose. Choose another folder, then try again.", "ඔබ තෝරපු ෆෝල්ඩරයට Varnoke ට ලියන්න බැහැ. වෙන ෆෝල්ඩරයක් තෝරලා ආයෙත් උත්සාහ කරන්න.") \
    X("The USB stick or folder you chose was removed. Plug it back in, then try again.", "ඔබ තෝරපු USB එක හෝ ෆෝල්ඩරය ඉවත් කරලා. ඒක ආයෙත් ගහලා ආයෙත් උත්සාහ කරන්න.")
// clang-format on
