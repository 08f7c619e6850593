/*
 * Turns text ids and data-layer messages into English or Sinhala words, and picks which of the two
 * languages an object shows. One macro list is expanded into three parallel tables, so the same
 * TextId value indexes the English text, the Sinhala text and the id's name. S::of finds a
 * language code on the object or its parents, or else takes the program language, and hands back
 * the shared object for it; that object looks up the text, and the template methods put values
 * into its {key} marks. The tables' Sinhala goes through joinSinhalaConjuncts, which adds the
 * invisible joiners its letters need.
 */
#include "l10n/strings.h"

#include "domain/typed_text.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

namespace varnoke {

namespace {

// setLanguageOf writes this property and S::of reads it, so both must use this one name.
constexpr const char* kLanguageProperty = "vkLanguage";

// User-interface thread only, like every widget that asks.
QString& programLanguage() {
    // English until setProgramLanguage assigns through the returned reference.
    static QString code = QStringLiteral("en");
    return code;
}

// The position in the list is the index, so a TextId value must equal its entry's place. An entry
// too many fails to compile, but one too few would leave a null pointer at the end.
const std::array<const char*, kTextCount> kEnglish = {
#define VK_TEXT_EN(id, en, si) en,
    VK_ALL_TEXTS(VK_TEXT_EN)
#undef VK_TEXT_EN
};
// Raw literals, without the joining step. Read them through sinhalaTexts(), or conjunct letters
// may show apart.
const std::array<const char*, kTextCount> kSinhala = {
#define VK_TEXT_SI(id, en, si) si,
    VK_ALL_TEXTS(VK_TEXT_SI)
#undef VK_TEXT_SI
};
const std::array<const char*, kTextCount> kNames = {
#define VK_TEXT_NAME(id, en, si) #id,
    VK_ALL_TEXTS(VK_TEXT_NAME)
#undef VK_TEXT_NAME
};

// Decodes and joins every Sinhala text once, at the first call, because joining walks each text
// letter by letter. Later calls only index the vector, which lives until the program ends.
const std::vector<QString>& sinhalaTexts() {
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(kTextCount);
        for (const char* s : kSinhala) t.push_back(joinSinhalaConjuncts(QString::fromUtf8(s)));
        return t;
    }();
    return texts;
}

// Messages of the data layer, by their exact English text.
const QHash<QString, QString>& knownSi() {
    // The lookup is exact, down to the full stop. When the data layer rewords a message, its key
    // here must change with it, or the user sees the English words.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m = {
        {QStringLiteral("This shop's owner already has a PIN, so setup cannot change it. Log in with that PIN instead."),
         QStringLiteral("මේ කඩේ හිමිකරුට දැනටමත් PIN එකක් තියෙනවා, ඒ නිසා සැකසීමෙන් ඒක වෙනස් කරන්න බැහැ. ඒ PIN එකෙන් ලොග් වෙන්න.")},
        {QStringLiteral("Varnoke could not find that file."),
         QStringLiteral("Varnoke ට ඒ ෆයිල් එක හොයාගන්න බැරි වුණා.")},
        {QStringLiteral("That backup file is damaged, so Varnoke cannot use it."),
         QStringLiteral("ඒ බැකප් ෆයිල් එක කැඩිලා, ඒ නිසා Varnoke ට ඒක පාවිච්චි කරන්න බැහැ.")},
        {QStringLiteral("That is not a Varnoke backup. Choose the \".varnoke\" file inside a \"Varnoke Export\" folder."),
         QStringLiteral("ඒක Varnoke බැකප් එකක් නෙවෙයි. \"Varnoke Export\" ෆෝල්ඩරයක් ඇතුළේ තියෙන \".varnoke\" ෆයිල් එක තෝරන්න.")},
        {QStringLiteral("That backup was made by a newer Varnoke. Update Varnoke first, then try again."),
         QStringLiteral("ඒ බැකප් එක හදලා තියෙන්නේ අලුත් Varnoke එකකින්. මුලින් Varnoke අප්ඩේට් කරලා ආයෙත් උත්සාහ කරන්න.")},
        {QStringLiteral("That backup is from a much older Varnoke, so it cannot be used."),
         QStringLiteral("ඒ බැකප් එක ගොඩක් පරණ Varnoke එකකින් හදපු එකක්, ඒ නිසා පාවිච්චි කරන්න බැහැ.")},
        {QStringLiteral("That is not a Varnoke move file. Choose the file that ends in \".varnoke\"."),
         QStringLiteral("ඒක Varnoke මාරු කිරීමේ ෆයිල් එකක් නෙවෙයි. \".varnoke\" වලින් ඉවර වෙන ෆයිල් එක තෝරන්න.")},
        {QStringLiteral("That move file is damaged."),
         QStringLiteral("ඒ මාරු කිරීමේ ෆයිල් එක කැඩිලා.")},
        {QStringLiteral("That PIN doesn't open this file. Use the PIN of the owner who made it."),
         QStringLiteral("ඒ PIN එකෙන් මේ ෆයිල් එක ඕපන් වෙන්නේ නැහැ. ඒක හදපු හිමිකරුගේ PIN එක පාවිච්චි කරන්න.")},
        {QStringLiteral("Varnoke could not remove this shop's backup key, so nothing was brought in. Close Varnoke, open it again and try once more."),
         QStringLiteral("Varnoke ට මේ කඩේ බැකප් යතුර අයින් කරන්න බැරි වුණා, ඒ නිසා කිසිවක් ගෙනාවේ නැහැ. Varnoke වහලා, ආයෙ ඕපන් කරලා ආයෙත් උත්සාහ කරන්න.")},
        {QStringLiteral("That PIN is not right."),
         QStringLiteral("ඒ PIN එක හරි නැහැ.")},
        {QStringLiteral("That PIN doesn't open this backup. Use the owner's PIN of the shop it came from."),
         QStringLiteral("ඒ PIN එකෙන් මේ බැකප් එක ඕපන් වෙන්නේ නැහැ. ඒක ආපු වෙළඳසැලේ හිමිකරුගේ PIN එක පාවිච්චි කරන්න.")},
        {QStringLiteral("This quotation was cancelled, so it cannot be made into a bill."),
         QStringLiteral("මේ මිල ගණන් අවලංගු කරලා, ඒ නිසා බිලක් හදන්න බැහැ.")},
        {QStringLiteral("This quotation was already made into a bill."),
         QStringLiteral("මේ මිල ගණන් දැනටමත් බිලක් බවට පත් කරලා.")},
        {QStringLiteral("This quotation was already made into a bill, so it cannot be cancelled."),
         QStringLiteral("මේ මිල ගණන් දැනටමත් බිලක් බවට පත් කරලා, ඒ නිසා අවලංගු කරන්න බැහැ.")},
        {QStringLiteral("Some items on this bill were already returned, so it cannot be cancelled."),
         QStringLiteral("මේ බිලේ සමහර බඩු දැනටමත් ආපසු අරන්, ඒ නිසා අවලංගු කරන්න බැහැ.")},
        {QStringLiteral("This bill was cancelled, so nothing can be returned."),
         QStringLiteral("මේ බිල අවලංගු කරලා, ඒ නිසා කිසිවක් ආපසු ගන්න බැහැ.")},
        {QStringLiteral("This bill is still owed. Cancel it instead, or take the payment first."),
         QStringLiteral("මේ බිලේ තාම ගෙවන්න තියෙනවා. මේක අවලංගු කරන්න, නැත්නම් මුලින් ගෙවීම ගන්න.")},
        {QStringLiteral("This bill was paid later, so items cannot be returned on it yet."),
         QStringLiteral("මේ බිල පසුව ගෙවපු එකක්, ඒ නිසා තාම බඩු ආපසු ගන්න බැහැ.")},
        {QStringLiteral("That item is not on this bill."),
         QStringLiteral("ඒ බඩුව මේ බිලේ නැහැ.")},
        {QStringLiteral("None of the selected bills can be paid (they are already paid, cancelled, or not found)."),
         QStringLiteral("තෝරපු බිල් වලින් කිසිවක් ගෙවන්න බැහැ (දැනටමත් ගෙවලා, අවලංගු කරලා, නැත්නම් හොයාගන්න නැහැ).")},
        {QStringLiteral("A bill with money still to pay needs a customer."),
         QStringLiteral("ගෙවන්න ඉතිරි තියෙන බිලකට කස්ටමර් කෙනෙක් ඕනේ.")},
        {QStringLiteral("Type how much the customer is paying."),
         QStringLiteral("කස්ටමර් කීයක් ගෙවනවද කියලා ටයිප් කරන්න.")},
        {QStringLiteral("That is more than these bills owe."),
         QStringLiteral("ඒක මේ බිල් වල ගෙවන්න තියෙන මුදලට වඩා වැඩියි.")},
        {QStringLiteral("Type a name for the custom item."),
         QStringLiteral("වෙනත් බඩුවට නමක් ටයිප් කරන්න.")},
        {QStringLiteral("This bill was cancelled, so it cannot be changed."),
         QStringLiteral("මේ බිල අවලංගු කරලා, ඒ නිසා වෙනස් කරන්න බැහැ.")},
        {QStringLiteral("Some items on this bill were already returned, so it cannot be changed."),
         QStringLiteral("මේ බිලේ සමහර බඩු දැනටමත් ආපසු අරන්, ඒ නිසා වෙනස් කරන්න බැහැ.")},
        {QStringLiteral("Only an owner can change a bill."),
         QStringLiteral("බිලක් වෙනස් කරන්න පුළුවන් හිමිකරුවෙකුට විතරයි.")},
        {QStringLiteral("Only an owner can cancel a bill."),
         QStringLiteral("බිලක් අවලංගු කරන්න පුළුවන් හිමිකරුවෙකුට විතරයි.")},
        {QStringLiteral("Only an owner can take items back on a bill."),
         QStringLiteral("බිලක බඩු ආපසු ගන්න පුළුවන් හිමිකරුවෙකුට විතරයි.")},
        {QStringLiteral("Only an owner can change a payment."),
         QStringLiteral("ගෙවීමක් වෙනස් කරන්න පුළුවන් හිමිකරුවෙකුට විතරයි.")},
        {QStringLiteral("A bill needs at least one item. To take everything off, cancel the bill."),
         QStringLiteral("බිලකට අඩුම තරමේ එක බඩුවක් වත් ඕනේ. ඔක්කොම අයින් කරන්න නම් බිල අවලංගු කරන්න.")},
        {QStringLiteral("This customer has already paid towards this bill, so the customer cannot be changed."),
         QStringLiteral("මේ කස්ටමර් දැනටමත් මේ බිලට ගෙවලා තියෙනවා, ඒ නිසා කස්ටමර්ව වෙනස් කරන්න බැහැ.")},
        {QStringLiteral("Nothing was paid at the till on this bill."),
         QStringLiteral("මේ බිලට කවුන්ටරයේදී කිසිවක් ගෙව්වේ නැහැ.")},
        {QStringLiteral("This quotation is closed, so its date cannot be changed."),
         QStringLiteral("මේ මිල ගණන් වහලා, ඒ නිසා දිනය වෙනස් කරන්න බැහැ.")},
        {QStringLiteral("Pick today or a later day."),
         QStringLiteral("අද හෝ ඊට පස්සේ දවසක් තෝරන්න.")},
        {QStringLiteral("The shop's data is busy (Varnoke may be open twice, or a backup is being copied). Close any other Varnoke window and try again."),
         QStringLiteral("වෙළඳසැලේ දත්ත කාර්යබහුලයි (Varnoke දෙපාරක් ඕපන් වෙලා වෙන්න පුළුවන්, නැත්නම් බැකප් එකක් කොපි වෙනවා). අනිත් Varnoke වින්ඩෝ එක වහලා ආයෙත් උත්සාහ කරන්න.")},
        {QStringLiteral("A job needs a customer, so the shop can call them when it is ready."),
         QStringLiteral("වැඩකට කස්ටමර් කෙනෙක් ඕනේ, සූදානම් වුණාම කෝල් කරන්න.")},
        {QStringLiteral("This bill is not a job."),
         QStringLiteral("මේ බිල වැඩක් නෙවෙයි.")},
        {QStringLiteral("That bill is not there any more."),
         QStringLiteral("ඒ බිල දැන් නැහැ.")},
        {QStringLiteral("The computer's disk is full. Free some space on it, then try again."),
         QStringLiteral("පරිගණකයේ ඩිස්ක් එක පිරිලා. ඒකේ ඉඩ ටිකක් හිස් කරලා ආයෙත් උත්සාහ කරන්න.")},
        {QStringLiteral("Varnoke could not read the shop's data. Restart Varnoke; if it happens again, contact Ostrivane."),
         QStringLiteral("Varnoke ට වෙළඳසැලේ දත්ත කියවන්න බැරි වුණා. Varnoke නවත්තලා ආයෙත් ඕපන් කරන්න; ආයෙත් මෙහෙම වුණොත් Ostrivane අමතන්න.")},
        };
// insert replaces the value of an equal key, so a backup text that repeats a key from the list
// above wins over it.
#define VK_KNOWN_ENTRY(en, si) m.insert(QString::fromUtf8(en), QString::fromUtf8(si));
        // Must come before the joining loop below, so that these texts get their joiners too. That
        // loop changes only the values; the English keys must stay exactly as the messages are
        // spelled.
        VK_KNOWN_BACKUP(VK_KNOWN_ENTRY)
#undef VK_KNOWN_ENTRY
        for (auto it = m.begin(); it != m.end(); ++it) it.value() = joinSinhalaConjuncts(it.value());
        return m;
    }();
    return map;
}

// A message with a changing part, such as a number or a name. `build` reads the groups of `re` by
// number, so a group added to or moved in one needs the same change in the other.
struct KnownPattern {
    QRegularExpression re;
    std::function<QString(const QRegularExpressionMatch&)> build;
};

// Tried in order after the map; \z so that a trailing line end does not match.
const std::vector<KnownPattern>& knownSiPatterns() {
    static const std::vector<KnownPattern> patterns = [] {
        // The builders capture this by copy because they outlive the initializer it is local to.
        // It joins only the fixed Sinhala words; the captured name or number goes into the result
        // as it came.
        auto si = [](const char* s) { return joinSinhalaConjuncts(QString::fromUtf8(s)); };
        return std::vector<KnownPattern>{
            {QRegularExpression(QStringLiteral("^This bill was already paid off by payment #(.+)\\.\\z")),
             [si](const QRegularExpressionMatch& m) {
                 // The dot in these patterns does not match a line feed, so a message whose
                 // captured part holds one finds no match and stays English.
                 return si("මේ බිල දැනටමත් ගෙවීම #") + m.captured(1) + si(" වලින් ගෙවලා ඉවරයි.");
             }},
            {QRegularExpression(QStringLiteral("^(.+) has already been returned\\.\\z")),
             [si](const QRegularExpressionMatch& m) { return m.captured(1) + si(" දැනටමත් ආපසු අරන්."); }},
            {QRegularExpression(QStringLiteral("^You can only return up to (\\d+) of (.+)\\.\\z")),
             [si](const QRegularExpressionMatch& m) {
                 // Sinhala puts the item before the number, so the groups swap places: "You can
                 // only return up to 3 of Pen." has 3 in group 1 and Pen in group 2, and the
                 // result starts with Pen.
                 return m.captured(2) + si(" වලින් ආපසු ගන්න පුළුවන් ") + m.captured(1) + si(" ක් විතරයි.");
             }},
        };
    }();
    return patterns;
}

// The Unicode block's consonants run from U+0D9A to U+0DC6. Vowel signs and the virama lie above
// that range, independent vowels below it.
bool isSinhalaConsonant(QChar c) { return c.unicode() >= 0x0D9A && c.unicode() <= 0x0DC6; }

// Words whose "ර්" before a consonant is written as a repaya. Loanwords (ප්රින්ටර්වලට, කස්ටමර්ලා,
// බාර්කෝඩ්) keep the visible virama, so the joiner goes only into words of this list.
const QStringList& repayaWords() {
    // Write entries without the zero-width joiner: takesRepaya compares them with text that has
    // none after this virama, so an entry holding one there could not match.
    static const QStringList words = [] {
        QStringList w;
        for (const char* s : {"කාර්ය", "වර්ණ", "පූර්ණ", "වාර්තා", "මාර්ගෝපදේශ", "වර්ග", "වර්ෂ", "අර්ධ", "අර්ථ",
                              "ශීර්ෂ", "දර්ශ", "නිර්මාණ", "නිර්දේශ", "පර්යේෂණ", "තර්ක", "කර්ම", "ධර්ම", "පූර්ව",
                              "දීර්ඝ", "වර්ධන", "වර්තමාන", "පරිවර්තන", "සූර්ය", "ස්වර්ණ", "කීර්ති", "මූර්ති",
                              "පර්යාය", "ධෛර්ය"})
            w << QString::fromUtf8(s);
        return w;
    }();
    return words;
}

// Whether the "ර්" whose virama stands at `virama` in `text` is part of a word that takes a repaya.
bool takesRepaya(const QString& text, qsizetype virama) {
    // Lays each listed word over the text so that one of its "ර්" falls on `virama`, then compares
    // the whole word. In "වර්ණ" the virama is at index 2, so for a virama at 5 the word must start
    // at 3. Word boundaries are not checked, so longer forms built on a listed word match too.
    for (const QString& word : repayaWords()) {
        for (qsizetype k = word.indexOf(QChar(0x0DCA)); k > 0; k = word.indexOf(QChar(0x0DCA), k + 1)) {
            // A word may hold another virama first: "ස්වර්ණ" has one at index 1 after "ස", which
            // is passed over, and the one at 4 after "ර" is tried.
            if (word.at(k - 1).unicode() != 0x0DBB) continue;
            const qsizetype start = virama - k;
            // A word that would begin before the text is ruled out by `start`; one that would run
            // past its end compares with a shorter piece and fails.
            if (start >= 0 && QStringView(text).mid(start, word.size()) == word) return true;
        }
    }
    return false;
}

} // namespace

// Puts a zero-width joiner after a virama where the two consonants around it are written as one
// form. Running it again on its own result adds nothing, since a virama already followed by a
// joiner is skipped.
QString joinSinhalaConjuncts(const QString& text) {
    constexpr char16_t virama = 0x0DCA, zwj = 0x200D, ya = 0x0DBA, ra = 0x0DBB;
    QString out;
    out.reserve(text.size() + 4);
    // Reads from `text` and writes to `out`, so joiners already added do not shift the indexes
    // that takesRepaya relies on.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out.append(c);
        // A virama at either end of the text has no pair to join, and the reads of both neighbours
        // below depend on this check.
        if (c.unicode() != virama || i == 0 || i + 1 >= text.size()) continue;
        const QChar before = text.at(i - 1), after = text.at(i + 1);
        if (!isSinhalaConsonant(before) || after.unicode() == zwj) continue;
        // In "ප්රින්ටර්වලට" the first virama stands before "ර" and gets a joiner. The "ර්" before
        // "ව" gets none, because no listed word covers it.
        const bool yansayaOrRakar = after.unicode() == ya || after.unicode() == ra;
        const bool repaya = before.unicode() == ra && isSinhalaConsonant(after) && takesRepaya(text, i);
        if (yansayaOrRakar || repaya) out.append(QChar(zwj));
    }
    return out;
}

QString StringsEn::text(TextId id) const { return QString::fromUtf8(kEnglish[static_cast<int>(id)]); }

// `id` must be a real text id: the index is not checked, here or in the other two tables.
QString StringsSi::text(TextId id) const { return sinhalaTexts()[static_cast<int>(id)]; }

// Tries the exact map first, then the patterns in order, where the first match wins. A message
// that fits neither comes back unchanged, so the user still reads something.
QString StringsSi::known(const QString& message) const {
    const auto& map = knownSi();
    if (auto it = map.constFind(message); it != map.constEnd()) return *it;
    for (const auto& p : knownSiPatterns()) {
        const auto m = p.re.match(message);
        if (m.hasMatch()) return p.build(m);
    }
    return message;
}

// One shared object, made at the first call and kept until the program ends, so callers may hold
// the reference.
const S& S::english() {
    static const StringsEn en;
    return en;
}

const S& S::sinhala() {
    static const StringsSi si;
    return si;
}

// The comparison is exact and minds case: "si" gives Sinhala, while "SI" or "en" gives English.
const S& S::forLanguage(const QString& code) {
    return code == QLatin1String("si") ? sinhala() : english();
}

// The nearest object with a code wins: a label inside a dialog marked "si" is Sinhala even when
// the program is in English. A null context skips the walk and gets the program language.
const S& S::of(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        const QVariant v = o->property(kLanguageProperty);
        if (v.isValid()) return forLanguage(v.toString());
    }
    return forLanguage(programLanguage());
}

// Stores the code of the language actually chosen, so an unknown code is kept as the English one.
// Texts fetched earlier are copies and stay in the old language until they are asked for again.
void S::setProgramLanguage(const QString& code) { programLanguage() = forLanguage(code).languageCode(); }

// Covers `root` and everything below it that has no code of its own. `root` must not be null.
void S::setLanguageOf(QObject* root, const QString& code) {
    root->setProperty(kLanguageProperty, forLanguage(code).languageCode());
}

const char* S::idName(TextId id) { return kNames[static_cast<int>(id)]; }

// Replaces every {key} in its own copy of the template. A template without that mark comes back
// unchanged and the value is dropped.
QString S::fill(QString tpl, const char* key, const QString& value) {
    return tpl.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

// The key given in these methods must match the mark in the template of both languages; a mismatch
// leaves the braces visible to the user.
QString S::hello(const QString& name) const { return fill(helloTemplate(), "name", name); }
QString S::replaceDataBody(const QString& shopName) const { return fill(replaceDataBodyTemplate(), "name", shopName); }
QString S::tooManyTries(int seconds) const { return fill(tooManyTriesTemplate(), "seconds", QString::number(seconds)); }
QString S::couldNotLoadStaff(const QString& error) const { return fill(couldNotLoadStaffTemplate(), "error", error); }
QString S::languageLabel(const QString& languageName) const { return fill(languageTemplate(), "name", languageName); }
QString S::couldNotLoadSettings(const QString& error) const {
    return fill(couldNotLoadSettingsTemplate(), "error", error);
}
QString S::versionText(const QString& versionLabel) const { return fill(versionTemplate(), "version", versionLabel); }
QString S::nameYou(const QString& name) const { return fill(nameYouTemplate(), "name", name); }
// A name in a title is isolated from the words around it.
QString S::removeName(const QString& name) const { return fill(removeNameTemplate(), "name", isolated(name)); }
QString S::newPinFor(const QString& name) const { return fill(newPinForTemplate(), "name", isolated(name)); }
QString S::pinChanged(const QString& name) const { return fill(pinChangedTemplate(), "name", name); }
QString S::invalidPhone(const QString& countryName) const { return fill(invalidPhoneTemplate(), "name", countryName); }
QString S::minutes(int n) const {
    // Only exactly 1 takes the singular template; 0 and 2 both take the plural.
    return fill(n == 1 ? minuteOneTemplate() : minutesTemplate(), "n", QString::number(n));
}
QString S::days(int n) const { return fill(daysTemplate(), "n", QString::number(n)); }
QString S::stepCounter(int n, int count) const {
    // The second fill also scans what the first put in, which is harmless here because digits hold
    // no braces.
    return fill(fill(stepCounterTemplate(), "n", QString::number(n)), "count", QString::number(count));
}

// The pairs are applied in turn to the same text, so a value that contains a later key's mark is
// filled in as well: "{a} {b}" with a = "{b}" and b = "x" gives "x x". Order the pairs with that
// in mind, free text last.
QString fillText(QString tpl, std::initializer_list<std::pair<const char*, QString>> values) {
    for (const auto& [key, value] : values)
        tpl.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
    return tpl;
}

} // namespace varnoke
