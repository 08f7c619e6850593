#pragma once

// The texts of the Today tab and the owed list: X(id, English, Sinhala), filled where they carry
// {placeholders} by the tab's own code.

// clang-format off
#define VK_TEXTS_TODAY(X) \
    /* Frame and day picker */ \
    X(todayTitle, "Today", "අද") \
    X(todayHelp, "Today's sales, money owed to you, and items running low.", "අද විකුණුම්, ඔබට ලැබිය යුතු මුදල් සහ අඩු වෙමින් පවතින භාණ්ඩ.") \
    X(todayPreviousDay, "Previous day", "පෙර දිනය") \
    X(todayNextDay, "Next day", "ඊළඟ දිනය") \
    X(todayTrends, "Trends", "ප්රවණතා") \
    X(todayCouldNotLoad, "Could not load this: {error}", "මෙය පූරණය කළ නොහැකි විය: {error}") \
    /* Hero and change line */ \
    X(todaySalesToday, "Sales today", "අද විකුණුම්") \
    X(todaySalesThatDay, "Sales that day", "එදින විකුණුම්") \
    X(todayYesterdayAtThisTime, "yesterday at this time", "ඊයේ මේ වෙලාවට") \
    X(todayYesterday, "yesterday", "ඊයේට") \
    X(todayTheDayBefore, "the day before", "පෙර දිනට") \
    X(todayDeltaSame, "same as {against}", "{against} සමානයි") \
    X(todayDeltaUp, "up {n}% on {against}", "{against} වඩා {n}% කින් වැඩියි") \
    X(todayDeltaDown, "down {n}% on {against}", "{against} වඩා {n}% කින් අඩුයි") \
    X(todayBillOne, "{n} bill", "බිල්පත් {n}") \
    X(todayBillMany, "{n} bills", "බිල්පත් {n}") \
    X(todayAverage, "average {money}", "සාමාන්යය {money}") \
    X(todayOnCredit, "{money} on credit", "ණයට {money}") \
    /* Tiles */ \
    X(todayProfit, "Profit", "ලාභය") \
    X(todayNoCostOne, "{count} item has no cost price", "භාණ්ඩ {count} කට පිරිවැය මිලක් නැත") \
    X(todayNoCostMany, "{count} items have no cost price", "භාණ්ඩ {count} කට පිරිවැය මිලක් නැත") \
    X(todayMoneyIn, "Money in", "ලැබුණු මුදල්") \
    X(todaySharesThree, "Cash {cash}% · Card {card}% · Bank {bank}%", "මුදල් {cash}% · කාඩ්පත {card}% · බැංකුව {bank}%") \
    X(todaySharesTwo, "Cash {cash}% · Card {card}%", "මුදල් {cash}% · කාඩ්පත {card}%") \
    X(todayOwedToYou, "Owed to you", "ඔබට ලැබිය යුතු") \
    X(todayCustomerOne, "{n} customer", "ගනුදෙනුකරුවන් {n}") \
    X(todayCustomerMany, "{n} customers", "ගනුදෙනුකරුවන් {n}") \
    X(todayOverdueAmount, "{money} overdue", "කල් ඉකුත් {money}") \
    X(todayNobodyOwesAnything, "Nobody owes you anything", "කිසිවෙකු ඔබට කිසිවක් ණය නැත") \
    /* Top sellers and running low */ \
    X(todayTopSellersToday, "Top sellers today", "අද වැඩියෙන්ම විකුණුණු") \
    X(todayTopSellers, "Top sellers", "වැඩියෙන්ම විකුණුණු") \
    X(todayByItemsSold, "By items sold", "විකුණුණු ප්රමාණය අනුව") \
    X(todayNothingSoldYet, "Nothing sold yet.", "තවම කිසිවක් විකුණා නැත.") \
    X(todayRunningLow, "Running low", "අඩු වෙමින් පවතී") \
    X(todayOrderTheseSoon, "Order these soon", "මේවා ඉක්මනින් ඇණවුම් කරන්න") \
    X(todaySeeAll, "See all", "සියල්ල බලන්න") \
    X(todayWellStocked, "Everything is well stocked.", "සියල්ල හොඳින් තොග ඇත.") \
    X(todayAndMore, "and {n} more", "සහ තවත් {n}") \
    X(todayLeft, "{n} left", "ඉතිරි {n}") \
    X(todaySoldOut, "Sold out", "තොග අවසන්") \
    /* Sales by hour */ \
    X(todaySalesByHour, "Sales by hour", "පැය අනුව විකුණුම්") \
    X(todayBusiest, "Busiest: {hour} · {money}", "වැඩිම: {hour} · {money}") \
    X(todayShowAsChart, "Show as chart", "ප්රස්තාරයක් ලෙස පෙන්වන්න") \
    X(todayShowAsTable, "Show as table", "වගුවක් ලෙස පෙන්වන්න") \
    X(todayNoSalesYetToday, "No sales yet today.", "අද තවම විකුණුම් නැත.") \
    X(todayNoSalesOnThisDay, "No sales on this day.", "මේ දිනයේ විකුණුම් නැත.") \
    X(todayHourChartLabel, "Sales by hour. Busiest hour {hour}.", "පැය අනුව විකුණුම්. වැඩිම පැය {hour}.") \
    X(todayHour, "Hour", "පැය") \
    X(todayBills, "Bills", "බිල්පත්") \
    X(todaySales, "Sales", "විකුණුම්") \
    /* Trends */ \
    X(todayThisWeek, "This week", "මේ සතිය") \
    X(todayThisMonth, "This month", "මේ මාසය") \
    X(todayThisYear, "This year", "මේ වසර") \
    X(todaySalesAndProfit, "Sales and profit", "විකුණුම් සහ ලාභය") \
    X(todayShowChart, "Show chart", "ප්රස්තාරය පෙන්වන්න") \
    X(todayTrendTotals, "{period}: Sales {sales} · Profit {profit}", "{period}: විකුණුම් {sales} · ලාභය {profit}") \
    X(todayNoSalesYetPeriod, "No sales yet {period}.", "{period} තවම විකුණුම් නැත.") \
    X(todayTipSales, "Sales {money}", "විකුණුම් {money}") \
    X(todayTipProfit, "Profit {money}", "ලාභය {money}") \
    X(todayHowCustomersPaid, "How customers paid", "ගනුදෙනුකරුවන් ගෙවූ ආකාරය") \
    X(todayCash, "Cash", "මුදල්") \
    X(todayCard, "Card", "කාඩ්පත") \
    X(todayBank, "Bank", "බැංකුව") \
    X(todayPayLater, "Pay later", "පසුව ගෙවීම") \
    /* Owed list */ \
    X(owedTitle, "Money owed", "ලැබිය යුතු මුදල්") \
    X(owedSearchHint, "Search by name or mobile", "නම හෝ ජංගම අංකයෙන් සොයන්න") \
    X(owedCouldNotLoad, "Could not load customers: {error}", "ගනුදෙනුකරුවන් පූරණය කළ නොහැකි විය: {error}") \
    X(owedNothingFound, "Nothing found. Check the spelling or the number.", "කිසිවක් හමු නොවීය. අක්ෂර වින්යාසය හෝ අංකය පරීක්ෂා කරන්න.") \
    X(owedNobody, "Nobody owes you money right now.", "දැනට කිසිවෙකු ඔබට මුදල් ණය නැත.") \
    X(owedOverdue, "Overdue", "කල් ඉකුත්")
// clang-format on
