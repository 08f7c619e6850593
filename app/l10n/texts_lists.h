#pragma once

// The texts of the record lists (products, bills, quotations, customers, jobs) and their dialogs:
// X(id, English, Sinhala), as in texts_frame.h. {placeholders} are filled with fillText.

// clang-format off
#define VK_TEXTS_LISTS(X) \
    /* Products list */ \
    X(productsTitle, "Products", "භාණ්ඩ") \
    X(productsHelpManage, "Add the things you sell. Press Add stock when new goods arrive.", "ඔබ විකුණන දේවල් එකතු කරන්න. අලුත් බඩු ආවම තොග එකතු කරන්න ඔබන්න.") \
    X(productsHelpSee, "See what is in stock. Press Add stock when new goods arrive.", "තොගයේ ඇති දේ බලන්න. අලුත් බඩු ආවම තොග එකතු කරන්න ඔබන්න.") \
    X(productSearchHint, "Search by name, item code or barcode", "නම, අයිතම කේතය හෝ බාර්කෝඩ් එකෙන් සොයන්න") \
    X(clearTheSearch, "Clear the search", "සෙවීම මකන්න") \
    X(lowStock, "Low stock", "තොග අඩුයි") \
    X(couldNotLoadProductsTemplate, "Could not load products: {error}", "භාණ්ඩ පූරණය කළ නොහැකි විය: {error}") \
    X(noProductMatchesTemplate, "No product matches \"{search}\".", "\"{search}\" ට ගැළපෙන භාණ්ඩයක් නැත.") \
    X(noProductLow, "No product is low on stock.", "තොග අඩු භාණ්ඩයක් නැත.") \
    X(showAllProducts, "Show all products", "සියලු භාණ්ඩ පෙන්වන්න") \
    X(noProductsManage, "No products yet. Press ADD PRODUCT to add your first one.", "තවම භාණ්ඩ නැත. පළමු භාණ්ඩය එකතු කරන්න භාණ්ඩයක් එකතු කරන්න ඔබන්න.") \
    X(noProductsAsk, "No products yet. Ask the owner to add some.", "තවම භාණ්ඩ නැත. කිහිපයක් එකතු කරන්න කියා හිමිකරුගෙන් ඉල්ලන්න.") \
    X(addProductFab, "ADD PRODUCT", "භාණ්ඩයක් එකතු කරන්න") \
    X(addAProduct, "Add a product", "භාණ්ඩයක් එකතු කරන්න") \
    X(skuTemplate, "SKU: {sku}", "SKU: {sku}") \
    X(inStockTemplate, "{n} in stock", "තොගයේ {n}") \
    X(notTracked, "Not tracked", "ගණන් නොකෙරේ") \
    X(addStock, "Add stock", "තොග එකතු කරන්න") \
    X(stockAddedTemplate, "Stock added. {name}: {n} in stock now.", "තොගය එකතු කළා. {name}: දැන් තොගයේ {n}.") \
    /* Product form */ \
    X(editProduct, "Edit product", "භාණ්ඩය වෙනස් කරන්න") \
    X(addProduct, "Add product", "භාණ්ඩය එකතු කරන්න") \
    X(productNameLabel, "Name *", "නම *") \
    X(priceLabel, "Price *", "මිල *") \
    X(costPriceLabel, "Cost price (optional)", "ගත් මිල (අවශ්ය නම්)") \
    X(itemCodeLabel, "Item code (optional)", "අයිතම කේතය (අවශ්ය නම්)") \
    X(barcodeLabel, "Barcode (optional)", "බාර්කෝඩ් (අවශ්ය නම්)") \
    X(countStock, "Count stock for this product", "මෙම භාණ්ඩයේ තොගය ගණන් කරන්න") \
    X(stockQuantity, "Stock quantity", "තොග ප්රමාණය") \
    X(warnWhenLow, "Warn me when stock is this low", "තොගය මෙතරම් අඩු වූ විට මට කියන්න") \
    X(typeAPrice, "Type a price", "මිලක් ටයිප් කරන්න") \
    X(typeAnAmountShort, "Type an amount", "මුදලක් ටයිප් කරන්න") \
    X(typeAWholeNumber, "Type a whole number", "පූර්ණ සංඛ්යාවක් ටයිප් කරන්න") \
    X(barcodeTakenTemplate, "Another product already has the barcode \"{barcode}\".", "\"{barcode}\" බාර්කෝඩ් එක දැනටමත් වෙනත් භාණ්ඩයකට ඇත.") \
    X(couldNotSaveTemplate, "Could not save: {error}", "සුරැකිය නොහැකි විය: {error}") \
    /* Add-stock dialog */ \
    X(addStockTitleTemplate, "Add stock: {name}", "තොග එකතු කරන්න: {name}") \
    X(nowInStockTemplate, "Now in stock: {n}", "දැන් තොගයේ: {n}") \
    X(howManyCameIn, "How many came in?", "කීයක් ආවාද?") \
    X(typeNumberOneOrMore, "Type a number, 1 or more", "1 හෝ ඊට වැඩි අංකයක් ටයිප් කරන්න")
// clang-format on

#include <QString>

namespace varnoke {

// `tpl` with "{key}" replaced by `value`.
inline QString fillText(QString tpl, const char* key, const QString& value) {
    return tpl.replace(u'{' + QString::fromLatin1(key) + u'}', value);
}

} // namespace varnoke
