#pragma once

// The texts of the app frame, people and settings: X(id, English, Sinhala). The Sinhala side is
// written as plain letters; the table joins the conjuncts (yansaya, rakaransaya, repaya) when it
// is built, so these lines stay searchable. Texts with {placeholders} are filled by the
// operations of S. Other areas add their own lists and join them in VK_ALL_TEXTS (strings.h).

// clang-format off
#define VK_TEXTS_FRAME(X) \
    /* Main shell */ \
    X(menuTitle, "Menu", "මෙනුව") \
    X(navToday, "TODAY", "අද") \
    X(navSell, "SELL", "විකිණීම") \
    X(navJobs, "JOBS", "වැඩ") \
    X(navBills, "BILLS", "බිල්පත්") \
    X(navCustomers, "CUSTOMERS", "ගනුදෙනුකරු") \
    X(navProducts, "PRODUCTS", "භාණ්ඩ") \
    X(lock, "Lock", "අගුළු දමන්න") \
    X(lockTooltip, "Lock Varnoke", "Varnoke අගුළු දමන්න") \
    X(settings, "Settings", "සැකසුම්") \
    X(help, "Help", "උදව්") \
    X(helpTooltip, "Show the guide again", "මාර්ගෝපදේශය නැවත පෙන්වන්න") \
    /* PIN log-in */ \
    X(whoIsSelling, "Who is selling?", "විකුණන්නේ කවුද?") \
    X(pressTheirNumber, "Or press their number on the keyboard", "නැත්නම් කීබෝඩ් එකේ ඒ අංකය ඔබන්න") \
    X(helloTemplate, "Hello, {name}", "ආයුබෝවන්, {name}") \
    X(typeYourPin, "Type your PIN", "ඔබේ PIN අංකය ටයිප් කරන්න") \
    X(typeOnKeyboardToo, "You can also type it on the keyboard", "කීබෝඩ් එකෙනුත් ටයිප් කරන්න පුළුවන්") \
    X(deleteLastNumber, "Delete last number", "අවසාන අංකය මකන්න") \
    X(notYou, "Not you?", "ඔබ නොවේද?") \
    X(wrongPin, "Wrong PIN. Try again.", "PIN අංකය වැරදියි. නැවත උත්සාහ කරන්න.") \
    X(tooManyTriesTemplate, "Too many wrong tries. Please wait {seconds} seconds.", "වැරදි උත්සාහ වැඩියි. තත්පර {seconds} ක් ඉන්න.") \
    X(couldNotLoadStaffTemplate, "Could not load staff: {error}", "කාර්ය මණ්ඩලය පූරණය කළ නොහැකි විය: {error}") \
    /* PIN dialog and owner PIN prompt */ \
    X(yourPin, "Your PIN", "ඔබේ PIN අංකය") \
    X(ownerPinMessage, "Only the owner can change this. Type your PIN to continue.", "මේක වෙනස් කරන්න පුළුවන් හිමිකරුට විතරයි. ඉදිරියට යන්න ඔබේ PIN එක ටයිප් කරන්න.") \
    X(pinFieldLabel, "PIN (4 numbers)", "PIN අංකය (ඉලක්කම් 4)") \
    X(cancel, "Cancel", "අවලංගු කරන්න") \
    X(ok, "OK", "හරි") \
    /* First-run setup */ \
    X(chooseLanguageHeading, "Choose your language / ඔබේ භාෂාව තෝරන්න", "Choose your language / ඔබේ භාෂාව තෝරන්න") \
    X(continueButton, "Continue", "ඉදිරියට") \
    X(bringYourData, "Moving from another computer? Bring your data", "වෙනත් පරිගණකයකින් මාරු වෙනවාද? ඔබේ දත්ත ගෙන එන්න") \
    X(portableUpdateHint, "Updating Varnoke? Don't start a new shop here. Close this and copy the new files into your old Varnoke folder (choose Replace). Your shop is in its Shop Data folder.", "Varnoke අප්ඩේට් කරනවද? මෙතන අලුත් කඩේකින් පටන් ගන්න එපා. මේක වහලා, අලුත් ෆයිල් පරණ Varnoke ෆෝල්ඩරයට කොපි කරන්න (Replace තෝරන්න). ඔබේ කඩේ තියෙන්නේ ඒකේ Shop Data ෆෝල්ඩරයේ.") \
    X(languageTemplate, "Language: {name}", "භාෂාව: {name}") \
    X(setupWelcome, "Welcome! Let's set up your shop.", "සාදරයෙන් පිළිගන්නවා! ඔබේ වෙළඳසැල සකසමු.") \
    X(setupSubtitle, "This takes about a minute. You can change it later.", "මේකට විනාඩියක් විතර යනවා. පස්සේ වෙනස් කරන්න පුළුවන්.") \
    X(shopNameRequired, "Shop name *", "වෙළඳසැලේ නම *") \
    X(shopPhone, "Shop phone", "වෙළඳසැලේ දුරකථනය") \
    X(shopAddress, "Shop address", "වෙළඳසැලේ ලිපිනය") \
    X(youAreTheOwner, "You are the owner", "ඔබ හිමිකරු ය") \
    X(yourName, "Your name *", "ඔබේ නම *") \
    X(choosePin, "Choose a PIN (4 numbers) *", "PIN අංකයක් තෝරන්න (ඉලක්කම් 4) *") \
    X(pinAgain, "Type the PIN again *", "PIN අංකය නැවත ටයිප් කරන්න *") \
    X(setupPinNote, "You'll use this PIN to open Varnoke, so write it down. Tip: add a second owner in Settings later, so a forgotten PIN can be reset.", "Varnoke ඕපන් කරන්න මේ PIN එක ඕන, ඒ නිසා ලියලා තියාගන්න. උපදෙස: පස්සේ සැකසුම් වල දෙවෙනි හිමිකරුවෙක් එකතු කරන්න, එතකොට PIN එක අමතක වුණත් හදාගන්න පුළුවන්.") \
    X(startButton, "Start", "අරඹන්න") \
    X(typeYourShopName, "Type your shop name", "ඔබේ වෙළඳසැලේ නම ටයිප් කරන්න") \
    X(typeYourName, "Type your name", "ඔබේ නම ටයිප් කරන්න") \
    X(type4Numbers, "Type 4 numbers", "ඉලක්කම් 4ක් ටයිප් කරන්න") \
    X(pinsDoNotMatch, "The PINs do not match", "PIN අංක නොගැලපේ") \
    /* Settings screen */ \
    X(couldNotLoadSettingsTemplate, "Could not load settings: {error}", "සැකසුම් පූරණය කළ නොහැකි විය: {error}") \
    X(settingsHelpTip, "Shop details, logo and bills, staff PINs, backups and updates.", "වෙළඳසැලේ විස්තර, ලෝගෝ සහ බිල්, කාර්ය මණ්ඩලයේ PIN, බැකප් සහ යාවත්කාලීන.") \
    X(softwareLanguage, "Software language", "මෘදුකාංග භාෂාව") \
    X(softwareLanguageHelp, "The language of the screens and buttons.", "තිර සහ බොත්තම්වල භාෂාව.") \
    X(billLanguage, "Bill language", "බිල්පත් භාෂාව") \
    X(billLanguageHelp, "The language printed on bills and receipts.", "බිල්පත් සහ රිසිට්පත්වල මුද්රණය වන භාෂාව.") \
    X(required, "Required", "අවශ්යයි") \
    X(address, "Address", "ලිපිනය") \
    X(phone, "Phone", "දුරකථනය") \
    X(countryNote, "This country is also used for your customers' phone numbers.", "මෙම රට ගනුදෙනුකරුවන්ගේ දුරකථන අංක සඳහාද භාවිතා වේ.") \
    X(shopLogo, "Shop logo", "වෙළඳසැලේ ලාංඡනය") \
    X(shopLogoHint, "A dark logo on a white or clear background works best (white won't show on paper). 1000 × 1000 px, PNG or JPG. Add a colour logo for A4, and a black & white one for the 80mm roll if you like.", "සුදු හෝ විනිවිද පසුබිමක තද පාට ලෝගෝ එකක් හොඳම (සුදු ලෝගෝ කඩදාසියේ පේන්නේ නැහැ). 1000 × 1000 px, PNG හෝ JPG. A4 බිල්වලට පාට ලෝගෝ එකක්, කැමති නම් 80mm රෝල් එකට කළු-සුදු එකක් දාන්න.") \
    X(rollLogoColour, "Print the colour logo on 80mm bills", "80mm බිල් වල වර්ණ ලෝගෝ එක ප්රින්ට් කරන්න") \
    X(rollLogoColourHelp, "Only for colour printers. Off: the logo prints in black.", "පාටින් ප්රින්ට් කරන ප්රින්ටර්වලට විතරයි. නැත්නම් ලෝගෝ එක කළු පාටින් ප්රින්ට් වෙනවා.") \
    X(a4Stamp, "Show a PAID / PENDING stamp on A4 bills", "A4 බිල් වල ගෙවා ඇත / ගෙවීමට ඇත මුද්රාව පෙන්වන්න") \
    X(a4StampHelp, "A big coloured stamp beside the total: paid, part paid, pending or overdue.", "මුළු මුදල ළඟ ලොකු පාට මුද්රාවක්: ගෙවා ඇත, කොටසක් ගෙවා ඇත, ගෙවීමට ඇත හෝ කල් ඉකුත්.") \
    X(billNoteLabel, "Note at the bottom of bills (optional)", "බිල්පතේ පහළ සටහන (අවශ්ය නම්)") \
    X(billNoteHint, "For example: your terms, or bank details", "උදාහරණ: ඔබේ කොන්දේසි, හෝ බැංකු විස්තර") \
    X(receiptPaperSize, "Receipt paper size", "රිසිට්පත් කඩදාසි ප්රමාණය") \
    X(paperRoll, "80mm receipt roll", "80mm තාප රෝලය") \
    X(paperA4, "A4", "A4") \
    X(save, "Save", "සුරකින්න") \
    X(settingsSaved, "Settings saved", "සැකසුම් සුරකින ලදී") \
    X(saveTheChanges, "Save the changes?", "වෙනස්කම් සුරකින්නද?") \
    X(discard, "Discard", "ඉවතලන්න") \
    X(jobsSwitch, "Jobs", "වැඩ") \
    X(jobsSwitchHelp, "For work customers come back for (repairs, printing, orders). Adds JOBS to the menu and This is a job to Sell.", "කස්ටමර් ආපහු එන වැඩ වලට (රිපෙයාර්, ප්රින්ට්, ඕඩර්). මෙනු එකට වැඩ සහ විකිණීම තිරයට \"මේක වැඩක්\" එකතු කරනවා.") \
    X(showHelpTips, "Show help tips", "උපදෙස් පෙන්වන්න") \
    X(showHelpTipsHelp, "A short line of help at the top of each screen.", "සෑම තිරයකම ඉහළින් කෙටි උපදෙස් පේළියක්.") \
    X(lockAfter, "Lock Varnoke after", "Varnoke අගුළු දමන්නේ") \
    X(lockAfterHelp, "Goes back to the PIN screen when nobody has used Varnoke for a while.", "ටික වෙලාවක් කවුරුත් පාවිච්චි නොකළොත් PIN තිරයට ආපහු යනවා.") \
    X(never, "Never", "කිසිදා නැත") \
    X(quotationDays, "Quotations are valid for", "මිල ගණන් වලංගු කාලය") \
    X(quotationDaysHelp, "How long the prices on a new quotation stay the same.", "නව මිල ගණන් පත්රයක මිල ගණන් නොවෙනස්ව පවතින කාලය.") \
    X(dataSection, "Data", "දත්ත") \
    X(exportHelp, "Save everything in this shop to a folder you pick: a copy you can restore, plus spreadsheets.", "මේ කඩේ හැමදේම ඔබ තෝරන ෆෝල්ඩරයකට සේව් කරන්න: ආපසු ගන්න පුළුවන් කොපියක් සහ ස්ප්රෙඩ්ෂීට්.") \
    X(restoreHelp, "Bring a shop back from a backup, an \"old shop\" file or a \"Change device\" file, on any computer. You need that shop's owner PIN.", "බැකප් එකකින්, \"පරණ වෙළඳසැල\" ෆයිල් එකකින් හෝ \"උපාංගය වෙනස් කරන්න\" ෆයිල් එකකින් කඩේ ආයෙ ගන්න, ඕනෑම පරිගණකයක. ඒ කඩේ හිමිකරු PIN එක ඕන.") \
    X(restoreFromBackup, "Restore from backup", "බැකප් එකකින් ආපසු ගන්න") \
    X(versionTemplate, "Varnoke {version}", "Varnoke {version}") \
    /* Shop logos */ \
    X(colourLogoTitle, "Colour logo — for A4 bills", "වර්ණ ලාංඡනය — A4 බිල්පත් සඳහා") \
    X(bwLogoTitle, "Black & white logo — for 80mm receipts", "කළු-සුදු ලාංඡනය — 80mm රිසිට්පත් සඳහා") \
    X(colourLogoCaption, "A4 bill (colour)", "A4 බිල්පත (වර්ණ)") \
    X(bwLogoCaption, "80mm receipt (black & white)", "80mm රිසිට්පත (කළු-සුදු)") \
    X(noBwLogoNote, "No black & white logo yet, so the roll prints your colour logo in black and white. For the best result, upload a black & white one.", "කළු-සුදු ලෝගෝ එකක් නැති නිසා රෝල් එකේ ඔබේ පාට ලෝගෝ එක කළු-සුදුවෙන් ප්රින්ට් වෙනවා. හොඳම ප්රතිඵලයට කළු-සුදු ලෝගෝ එකක් දාන්න.") \
    X(logoTooLight, "This logo is very light and will hardly show on paper.", "මෙම ලාංඡනය ඉතා ලා පැහැති නිසා කඩදාසියේ නොපෙනෙනු ඇත.") \
    X(logoCannotFix, "Varnoke cannot fix this logo. Please upload a darker one.", "මෙම ලාංඡනය මෙහිදී නිවැරදි කළ නොහැක. කරුණාකර තද ලාංඡනයක් උඩුගත කරන්න.") \
    X(makeItDark, "Make it dark", "තද කරන්න") \
    X(logoTooDark, "This logo would print as a big black block on the 80mm roll. Use one with a white or clear background.", "මේ ලෝගෝ එක 80mm රෝල් එකේ ලොකු කළු කොටුවක් වගේ ප්රින්ට් වෙනවා. සුදු හෝ විනිවිද පසුබිමක් තියෙන එකක් දාන්න.") \
    X(uploadLogo, "Upload logo", "ලාංඡනය උඩුගත කරන්න") \
    X(changeLogo, "Change logo", "ලාංඡනය වෙනස් කරන්න") \
    X(removeLogo, "Remove logo", "ලාංඡනය ඉවත් කරන්න") \
    X(picturesFilter, "Pictures (PNG or JPG)", "පින්තූර (PNG හෝ JPG)") \
    X(logoSaved, "Logo saved", "ලාංඡනය සුරකින ලදී") \
    X(logoRemoved, "Logo removed", "ලාංඡනය ඉවත් කළා") \
    X(logoMadeDark, "Logo made dark", "ලාංඡනය තද කළා") \
    X(logoUnreadable, "Varnoke can't read that file. Please pick a PNG or JPG picture.", "Varnoke ට ඒ ෆයිල් එක කියවන්න බැහැ. PNG හෝ JPG පින්තූරයක් තෝරන්න.") \
    /* Staff */ \
    X(staffTitle, "Staff", "කාර්ය මණ්ඩලය") \
    X(staffHelp, "Everyone who sells needs a name and a 4-number PIN. Cashiers can sell, but not change settings or cancel bills.", "විකුණන හැමෝටම නමක් සහ ඉලක්කම් 4ක PIN එකක් ඕන. අයකැමිට විකුණන්න පුළුවන්, ඒත් සැකසුම් වෙනස් කරන්න හෝ බිල් අවලංගු කරන්න බැහැ.") \
    X(nameYouTemplate, "{name} (you)", "{name} (ඔබ)") \
    X(roleOwner, "Owner", "හිමිකරු") \
    X(roleCashier, "Cashier", "අයකැමි") \
    X(changePin, "Change PIN", "PIN වෙනස් කරන්න") \
    X(remove, "Remove", "ඉවත් කරන්න") \
    X(addAPerson, "Add a person", "කෙනෙකු එක් කරන්න") \
    X(personAdded, "Person added", "කෙනෙකු එක් කළා") \
    X(removeNameTemplate, "Remove {name}?", "{name} ඉවත් කරන්නද?") \
    X(removePersonText, "They won't be able to open Varnoke any more. Their past sales stay in your records.", "එයාට ආයෙ Varnoke ඕපන් කරන්න බැහැ. එයාගේ පරණ විකුණුම් ඔබේ වාර්තාවල තියෙනවා.") \
    X(keep, "Keep", "තබා ගන්න") \
    X(lastOwner, "There must always be at least one owner.", "සෑම විටම අවම වශයෙන් හිමිකරුවෙකු සිටිය යුතුය.") \
    X(newPinForTemplate, "New PIN for {name}", "{name} සඳහා නව PIN අංකය") \
    X(pinChangedTemplate, "{name}'s PIN changed", "{name} ගේ PIN අංකය වෙනස් විය") \
    X(nameRequired, "Name *", "නම *") \
    X(typeAName, "Type a name", "නමක් ටයිප් කරන්න") \
    X(pinFieldLabelRequired, "PIN (4 numbers) *", "PIN අංකය (ඉලක්කම් 4) *") \
    X(canDo, "Can do", "කළ හැක්කේ") \
    X(roleCashierChoice, "Cashier — sells only", "අයකැමි — විකිණීම පමණි") \
    X(roleOwnerChoice, "Owner — everything", "හිමිකරු — සියල්ල") \
    X(add, "Add", "එක් කරන්න") \
    /* Shared controls */ \
    X(hideHelpTips, "Hide help tips", "උපදෙස් සඟවන්න") \
    X(tryAgain, "Try again", "ආයෙත් උත්සාහ කරන්න") \
    X(languageEnglish, "English", "English") \
    X(languageSinhala, "සිංහල", "සිංහල") \
    X(poweredBy, "Powered by", "Powered by") \
    /* Phone field and country picker */ \
    X(invalidPhoneTemplate, "That is not a valid {name} phone number.", "ඒක වලංගු {name} දුරකථන අංකයක් නෙවෙයි.") \
    X(chooseACountry, "Choose a country", "රටක් තෝරන්න") \
    X(searchCountryHint, "Search by name or code", "නම හෝ කේතයෙන් සොයන්න") \
    X(noCountryFound, "No country found.", "රටක් හමු නොවීය.") \
    /* Guided tour */ \
    X(tourSkip, "Skip", "මඟ හරින්න") \
    X(tourBack, "Back", "ආපසු") \
    X(tourNext, "Next", "ඊළඟ") \
    X(tourDone, "Done", "අවසන්") \
    X(tourTitle1, "Welcome to Varnoke!", "Varnoke වෙත සාදරයෙන් පිළිගනිමු!") \
    X(tourBody1, "A one-minute tour shows you where things are. Skip it now and open it any time with the ? button.", "විනාඩියක ටූර් එකකින් දේවල් තියෙන තැන් පෙන්නනවා. දැන් මඟ හැරලා, ඕන වෙලාවක ? බොත්තමෙන් බලන්න පුළුවන්.") \
    X(tourTitle2, "Products", "භාණ්ඩ") \
    X(tourBody2, "Start here: add what you sell, with its price. Press Add stock when new goods arrive.", "මෙතනින් පටන් ගන්න: ඔබ විකුණන දේ මිලත් එක්ක එකතු කරන්න. අලුත් බඩු ආවම \"තොග එක් කරන්න\" ඔබන්න.") \
    X(tourTitle3, "Add a product", "භාණ්ඩයක් එක් කරන්න") \
    X(tourBody3, "Press this to add a product. Type its name and price, then Save.", "බඩුවක් එකතු කරන්න මේක ඔබන්න. නමයි මිලයි ටයිප් කරලා \"සුරකින්න\" ඔබන්න.") \
    X(tourTitle4, "Sell", "විකිණීම") \
    X(tourBody4, "Make bills here. Tap a product or scan its barcode. Tap the number on a line to type how many.", "බිල් හදන්නේ මෙතන. බඩුවක් ඔබන්න හෝ බාර්කෝඩ් එක ස්කෑන් කරන්න. කීයක්ද කියලා ටයිප් කරන්න ලයින් එකේ අංකය ඔබන්න.") \
    X(tourTitle5, "Custom item", "වෙනත් බඩුවක්") \
    X(tourBody5, "For things that aren't products, like a service or a delivery: type a name and price. Your stock doesn't change.", "ලිස්ට් එකේ නැති දේකට, සේවාවක් හෝ ඩිලිවරි එකක් වගේ: නමයි මිලයි ටයිප් කරන්න. තොග වෙනස් වෙන්නේ නැහැ.") \
    X(tourTitle6, "Discount", "වට්ටම") \
    X(tourBody6, "Give a discount in % or as an amount. Leave 0 for none.", "වට්ටම % හෝ මුදලක් විදියට දෙන්න. වට්ටමක් නැත්නම් 0 තියන්න.") \
    X(tourTitle7, "How they pay", "ගෙවන ආකාරය") \
    X(tourBody7, "Pick Cash, Card, Bank or Pay later. Pay later needs a customer, who can pay part now and the rest later.", "මුදල්, කාඩ්පත, බැංකුව හෝ පසුව ගෙවීම තෝරන්න. පසුව ගෙවීමට කස්ටමර් කෙනෙක් ඕන, එයාට දැන් කොටසක් ගෙවලා ඉතුරුව පස්සේ ගෙවන්න පුළුවන්.") \
    X(tourTitle8, "Complete the sale", "විකුණුම සම්පූර්ණ කරන්න") \
    X(tourBody8, "Press this to finish. The bill opens, so you can print or share it.", "අවසන් කිරීමට මෙය ඔබන්න. බිල්පත විවෘත වන අතර, ඔබට එය මුද්රණය කිරීමට හෝ බෙදා ගැනීමට හැක.") \
    X(tourTitle9, "Hold a sale", "විකුණුමක් තබා ගන්න") \
    X(tourBody9, "Serving two people? Press Hold to set this sale aside, and Held to bring it back.", "දෙන්නෙකුට සේවය කරනවද? මේ විකුණුම පැත්තකින් තියන්න \"තබා ගන්න\", ආයෙ ගන්න \"තබා ගත්\" ඔබන්න.") \
    X(tourTitle10, "Customers", "ගනුදෙනුකරුවන්") \
    X(tourBody10, "Your customers live here. See who owes you, and take payments, bit by bit if they like.", "ඔබේ කස්ටමර්ලා මෙතන. කවුද ගෙවන්න තියෙන්නේ කියලා බලලා, ඕන නම් ටිකෙන් ටික ගෙවීම් ගන්න.") \
    X(tourTitle11, "Bills", "බිල්පත්") \
    X(tourBody11, "Every sale is here. Open one to print it again, change it, return items, or cancel it.", "හැම විකුණුමක්ම මෙතන. ආයෙ ප්රින්ට් කරන්න, වෙනස් කරන්න, බඩු ආපසු ගන්න හෝ අවලංගු කරන්න එකක් ඕපන් කරන්න.") \
    X(tourBody11Short, "Every sale is here. Open one to print it again.", "සෑම විකුණුමක්ම මෙහි ඇත. නැවත මුද්රණය කිරීමට එකක් විවෘත කරන්න.") \
    X(tourTitle12, "Today", "අද") \
    X(tourBody12, "See today's sales, money owed, and what is running low.", "අද විකුණුම්, ගෙවීමට ඇති මුදල් සහ අඩු වන තොග බලන්න.") \
    X(tourTitle13, "Settings", "සැකසුම්") \
    X(tourBody13, "Your shop details, logo, bill stamp, languages, staff PINs, backups and updates.", "ඔබේ වෙළඳසැලේ විස්තර, ලෝගෝ, බිලේ මුද්රාව, භාෂා, කාර්ය මණ්ඩලයේ PIN, බැකප් සහ යාවත්කාලීන.") \
    X(tourTitle14, "Need this again?", "මෙය නැවත අවශ්යද?") \
    X(tourBody14, "Press ? any time to see this tour again.", "මෙම සංචාරය නැවත බැලීමට ඕනෑම වේලාවක ? ඔබන්න.") \
    /* Counted and filled texts */ \
    X(minuteOneTemplate, "{n} minute", "මිනිත්තු {n}") \
    X(minutesTemplate, "{n} minutes", "මිනිත්තු {n}") \
    X(daysTemplate, "{n} days", "දවස් {n}") \
    X(stepCounterTemplate, "{n} of {count}", "{n} / {count}") \

// clang-format on
