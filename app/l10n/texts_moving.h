#pragma once

// The texts of moving the shop away, starting again, removing it from this computer and bringing
// a shop in: X(id, English, Sinhala), plain Sinhala letters (the table joins the conjuncts).
// Texts with {placeholders} are filled by the operations of S.

// clang-format off
#define VK_TEXTS_MOVING(X) \
    /* Moving to another computer */ \
    X(changeDeviceTitle, "Change device", "උපාංගය වෙනස් කරන්න") \
    X(changeDeviceIntro, "Moving to a new computer?", "අලුත් පරිගණකයකට මාරු වෙනවද?") \
    X(changeDeviceStep1, "1. Varnoke saves your shop to a folder you pick, locked with your PIN (a USB stick is best).", "1. Varnoke ඔබේ කඩේ ඔබ තෝරන ෆෝල්ඩරයකට සේව් කරනවා, ඔබේ PIN එකෙන් ලොක් කරලා (USB ස්ටික් එකක් හොඳම දේ).") \
    X(changeDeviceStep2, "2. This computer is cleared.", "2. මේ පරිගණකය ක්ලියර් කරනවා.") \
    X(changeDeviceStep3, "3. On the new computer, install Varnoke, choose \"Bring your data\" and open that file.", "3. අලුත් පරිගණකයේ Varnoke ඉන්ස්ටෝල් කරලා, \"ඔබේ දත්ත ගෙන එන්න\" තෝරලා ඒ ෆයිල් එක ඕපන් කරන්න.") \
    X(movePinMessage, "Type your owner PIN. It locks the file, and you'll need it on the new computer.", "ඔබේ හිමිකරු PIN එක ටයිප් කරන්න. ඒකෙන් ෆයිල් එක ලොක් වෙනවා, අලුත් පරිගණකයේදීත් ඒක ඕන වෙනවා.") \
    X(saveFileHere, "Save the file here", "ෆයිල් එක මෙතන සේව් කරන්න") \
    X(savingYourShop, "Saving your shop…", "ඔබේ කඩේ සේව් කරනවා…") \
    X(nothingWasChanged, "Nothing was changed", "කිසිම දෙයක් වෙනස් වුණේ නැහැ") \
    X(couldNotSaveFilePrefix, "Could not save the file: ", "ෆයිල් එක සේව් කරන්න බැරි වුණා: ") \
    X(shopIsSaved, "Your shop is saved", "ඔබේ කඩේ සේව් කළා") \
    X(moveKeepSafe, "Keep this file safe. This computer will now be cleared. On the new one, choose \"Bring your data\" and open the file.", "මේ ෆයිල් එක පරිස්සමින් තියාගන්න. දැන් මේ පරිගණකය ක්ලියර් කරනවා. අලුත් එකේ \"ඔබේ දත්ත ගෙන එන්න\" තෝරලා ෆයිල් එක ඕපන් කරන්න.") \
    X(notYet, "Not yet", "තාම එපා") \
    X(clearThisComputer, "Clear this computer", "මේ පරිගණකය ක්ලියර් කරන්න") \
    X(clearingThisComputer, "Clearing this computer…", "මේ පරිගණකය ක්ලියර් කරනවා…") \
    /* Starting again with an empty shop */ \
    X(resetShopTitle, "Reset this shop", "මේ කඩේ අලුතින් පටන් ගන්න") \
    X(resetShopIntro, "Start again with an empty shop on this computer.", "මේ පරිගණකයේ හිස් කඩේකින් ආයෙ පටන් ගන්න.") \
    X(resetShopStep1, "1. Varnoke saves your old shop to a folder you pick, locked with your PIN (a USB stick is best).", "1. Varnoke ඔබේ පරණ කඩේ ඔබ තෝරන ෆෝල්ඩරයකට සේව් කරනවා, ඔබේ PIN එකෙන් ලොක් කරලා (USB ස්ටික් එකක් හොඳම දේ).") \
    X(resetShopStep2, "2. This computer is cleared and Varnoke starts again at Setup.", "2. මේ පරිගණකය ක්ලියර් කරලා Varnoke ආයෙ සැකසීමෙන් පටන් ගන්නවා.") \
    X(resetShopStep3, "3. To get the old shop back: Settings > Restore from backup, pick that file, type your PIN.", "3. පරණ කඩේ ආයෙ ගන්න: සැකසුම් > බැකප් එකකින් ආපසු ගන්න, ඒ ෆයිල් එක තෝරලා, ඔබේ PIN එක ටයිප් කරන්න.") \
    X(resetShopKeepsBackups, "Old daily backups are kept in the \"Old shops\" folder.", "පරණ දිනපතා බැකප් \"Old shops\" ෆෝල්ඩරයේ තියාගන්නවා.") \
    X(resetKeepSafe, "Keep this file safe. To get this shop back: Settings > Restore from backup, pick this file, and type this owner PIN.", "මේ ෆයිල් එක පරිස්සමින් තියාගන්න. මේ කඩේ ආයෙ ගන්න: සැකසුම් > බැකප් එකකින් ආපසු ගන්න, මේ ෆයිල් එක තෝරලා, මේ හිමිකරු PIN එක ටයිප් කරන්න.") \
    X(resetClearedNext, "This computer will now be cleared, and Varnoke starts again at Setup.", "දැන් මේ පරිගණකය ක්ලියර් කරනවා, Varnoke ආයෙ සැකසීමෙන් පටන් ගන්නවා.") \
    X(resetNow, "Reset now", "දැන් අලුතින් පටන් ගන්න") \
    X(resettingShop, "Resetting this shop…", "මේ කඩේ අලුතින් පටන් ගන්නවා…") \
    /* Leaving this computer */ \
    X(leavingTitle, "Leaving Varnoke on this computer?", "මේ පරිගණකයේ Varnoke නවත්තනවද?") \
    X(leavingIntro, "Use this when you stop using Varnoke on this computer.", "මේ පරිගණකයේ Varnoke පාවිච්චි කරන එක නවත්තන කොට මේක පාවිච්චි කරන්න.") \
    X(leavingStep1, "1. If you have a backup folder, a fresh backup goes there first (that folder is never deleted).", "1. ඔබට බැකප් ෆෝල්ඩරයක් තියෙනවා නම්, මුලින්ම අලුත් බැකප් එකක් එතනට යනවා (ඒ ෆෝල්ඩරය කවදාවත් මකන්නේ නැහැ).") \
    X(leavingStep2, "2. Everything is saved to a folder you pick: a backup locked with your PIN, plus spreadsheets. A USB stick is best.", "2. හැමදේම ඔබ තෝරන ෆෝල්ඩරයකට සේව් කරනවා: ඔබේ PIN එකෙන් ලොක් කරපු බැකප් එකක් සහ ස්ප්රෙඩ්ෂීට්. USB ස්ටික් එකක් හොඳම දේ.") \
    X(leavingStep3, "3. Then this computer is cleared of the shop and its old backups.", "3. ඊට පස්සේ මේ පරිගණකයෙන් කඩේ සහ ඒකේ පරණ බැකප් ක්ලියර් කරනවා.") \
    X(leavingStep4, "4. You delete the Varnoke app. To use the shop again, install Varnoke anywhere and choose Restore from backup.", "4. ඔබ Varnoke ඇප් එක මකනවා. කඩේ ආයෙ පාවිච්චි කරන්න, ඕනෑම තැනක Varnoke ඉන්ස්ටෝල් කරලා බැකප් එකකින් ආපසු ගන්න තෝරන්න.") \
    X(leavingSafe, "Nothing is cleared unless the saving works.", "සේව් කිරීම හරියට වුණොත් මිසක් කිසිම දෙයක් ක්ලියර් කරන්නේ නැහැ.") \
    X(typeRemoveWord, "To continue, type Ostrivane in the box below.", "ඉදිරියට යන්න, පහළ කොටුවේ Ostrivane කියලා ටයිප් කරන්න.") \
    X(removeWordHint, "Ostrivane", "Ostrivane") \
    X(lockBackupPinMessage, "To lock the backup file, type your owner PIN.", "බැකප් ෆයිල් එක ලොක් කරන්න, ඔබේ හිමිකරු PIN එක ටයිප් කරන්න.") \
    X(backingUpToFolder, "Backing up to your backup folder…", "ඔබේ බැකප් ෆෝල්ඩරයට බැකප් කරනවා…") \
    X(couldNotSavePrefix, "Could not save: ", "සේව් කරන්න බැරි වුණා: ") \
    X(everythingSavedIn, "Everything is saved in:", "හැමදේම සේව් කළේ මෙතන:") \
    X(keepItSafeRestore, "Keep it safe. \"Restore from backup\" brings the shop back on any computer, with the owner PIN.", "ඒක පරිස්සමින් තියාගන්න. \"බැකප් එකකින් ආපසු ගන්න\" එකෙන් හිමිකරු PIN එකත් එක්ක ඕනෑම පරිගණකයක කඩේ ආයෙ ගන්න පුළුවන්.") \
    X(alsoBackedUpTo, "Also backed up to your backup folder:", "ඔබේ බැකප් ෆෝල්ඩරයටත් බැකප් කළා:") \
    X(backupFolderUnreachable, "Your backup folder couldn't be reached, so keep the copy above.", "ඔබේ බැකප් ෆෝල්ඩරයට යන්න බැරි වුණා, ඒ නිසා උඩ තියෙන කොපිය තියාගන්න.") \
    X(clearNowQuestion, "Clear Varnoke's data from this computer now?", "දැන් මේ පරිගණකයෙන් Varnoke දත්ත ක්ලියර් කරන්නද?") \
    X(computerClearedTitle, "This computer is cleared", "මේ පරිගණකය ක්ලියර් කළා") \
    X(computerClearedBody, "Varnoke will close now. To finish, open Windows Settings > Apps, choose Varnoke and press Uninstall. (No-install version: delete the Varnoke folder.)", "Varnoke දැන් වැහෙනවා. ඉවර කරන්න, Windows Settings > Apps ඕපන් කරලා, Varnoke තෝරලා Uninstall ඔබන්න. (ඉන්ස්ටෝල් නොකරන වර්ෂනය: Varnoke ෆෝල්ඩරය මකන්න.)") \
    /* A clearing that stopped */ \
    X(nothingWasCleared, "Nothing was cleared", "කිසිම දෙයක් ක්ලියර් වුණේ නැහැ") \
    X(couldNotClearPrefix, "Could not clear this computer: ", "මේ පරිගණකය ක්ලියර් කරන්න බැරි වුණා: ") \
    X(shopStillHere, "Your shop is still here, as it was.", "ඔබේ කඩේ තිබ්බ විදිහටම තාම මෙතන තියෙනවා.") \
    X(clearingIncomplete, "Not everything was cleared", "හැමදේම ක්ලියර් වුණේ නැහැ") \
    X(recordsGoneButPrefix, "The shop's records are cleared, but this failed: ", "කඩේ වාර්තා ක්ලියර් කළා, හැබැයි මේක වැරදුණා: ") \
    X(stillOnThisComputer, "Still on this computer:", "තාම මේ පරිගණකයේ තියෙන දේ:") \
    X(leftBackups, "Backups", "බැකප්") \
    X(leftSafetyCopies, "Safety copies", "ආරක්ෂිත කොපි") \
    X(leftBackupKey, "Backup key", "බැකප් යතුර") \
    X(leftBackupFolderChoice, "Backup folder choice", "තෝරපු බැකප් ෆෝල්ඩරය") \
    X(leftOldShops, "Old shops", "Old shops") \
    X(leftMovedAway, "Moved-away", "Moved-away") \
    /* Restarting, and bringing a shop in */ \
    X(almostDone, "Almost done", "ඉවර වෙන්න ළඟයි") \
    X(closeAndOpenAgain, "Close Varnoke and open it again to finish.", "ඉවර කරන්න Varnoke වහලා ආයෙ ඕපන් කරන්න.") \
    X(useThisFile, "Use this file", "මේ ෆයිල් එක පාවිච්චි කරන්න") \
    X(moveFileOrBackup, "Varnoke move file or backup", "Varnoke මාරු කිරීමේ ෆයිල් එකක් හෝ බැකප් එකක්") \
    X(cannotUseFile, "Cannot use that file", "ඒ ෆයිල් එක පාවිච්චි කරන්න බැහැ") \
    X(bringDataTitle, "Bring your data", "ඔබේ දත්ත ගෙන එන්න") \
    X(replaceDataTitle, "Replace this shop's data?", "මේ කඩේ දත්ත මාරු කරන්නද?") \
    X(replaceDataBodyTemplate, "Everything in Varnoke now will be replaced with \"{name}\". A safety copy of what's here is kept first.", "දැන් Varnoke එකේ තියෙන හැමදේම \"{name}\" වලින් මාරු කරනවා. මුලින්ම මෙතන තියෙන දේවල ආරක්ෂිත කොපියක් තියාගන්නවා.") \
    X(bringPinMessage, "Type the owner's PIN of the shop this file came from.", "මේ ෆයිල් එක ආපු කඩේ හිමිකරුගේ PIN එක ටයිප් කරන්න.") \
    X(openThisFile, "Open this file", "මේ ෆයිල් එක ඕපන් කරන්න") \
    X(openingYourData, "Opening your data…", "ඔබේ දත්ත ඕපන් කරනවා…")
// clang-format on
