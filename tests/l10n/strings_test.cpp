/*
 * Pins the texts behind S: each id has a text in both languages, a widget gets its language from
 * its root or else from the program, Sinhala spelling is joined with U+200D, and known() turns
 * English messages into the language of its object. The two languages are single shared objects,
 * so the tests compare addresses where they ask which one was picked. The program language is
 * shared by the whole process, so a test that changes it has to put English back.
 */
#include "data/db_errors.h"
#include "l10n/strings.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

TEST(Strings, EveryTextIsThereInBothLanguages) {
    // The cast needs the ids to run from 0 to kTextCount - 1 without a gap; a failing one is
    // printed by name.
    for (int i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        EXPECT_FALSE(S::english().text(id).isEmpty()) << S::idName(id);
        EXPECT_FALSE(S::sinhala().text(id).isEmpty()) << S::idName(id);
    }
    EXPECT_EQ(S::english().hello("Nimal"), "Hello, Nimal");
    EXPECT_EQ(S::english().tooManyTries(30), "Too many wrong tries. Please wait 30 seconds.");
    EXPECT_EQ(S::english().minutes(1), "1 minute");
    EXPECT_EQ(S::english().minutes(15), "15 minutes");
    EXPECT_EQ(S::sinhala().minutes(5), QString::fromUtf8("මිනිත්තු 5"));
    EXPECT_EQ(S::english().stepCounter(3, 14), "3 of 14");
    EXPECT_EQ(S::sinhala().stepCounter(3, 14), "3 / 14");
    EXPECT_EQ(S::english().invalidPhone("India"), "That is not a valid India phone number.");
}

TEST(Strings, ForLanguageAndOf) {
    EXPECT_TRUE(S::forLanguage("si").isSinhala());
    for (const char* code : {"en", "", "SI", "fr"}) EXPECT_FALSE(S::forLanguage(code).isSinhala()) << code;
    QWidget outside;
    // This holds only while the program language is still English, since the widget has been given
    // no language of its own.
    EXPECT_FALSE(S::of(&outside).isSinhala());
    QWidget root;
    auto* child = new QWidget(&root);
    S::setLanguageOf(&root, "si");
    EXPECT_EQ(&S::of(child), &S::sinhala());
    // A widget not yet placed speaks the program's language; a placed one its root's.
    S::setProgramLanguage("si");
    QWidget unplaced;
    EXPECT_EQ(&S::of(&unplaced), &S::sinhala());
    // The program language is still Sinhala here, so the child turning English shows that its root
    // wins, and that a later change at the root reaches a child already looked up.
    S::setLanguageOf(&root, "en");
    EXPECT_EQ(&S::of(child), &S::english());
    S::setProgramLanguage("en");
    EXPECT_EQ(&S::of(&unplaced), &S::english());
}

TEST(Strings, SinhalaConjunctsAreJoined) {
    const QString zwj(QChar(0x200D));
    // yansaya, rakaransaya and repaya get the joiner after the virama
    EXPECT_EQ(S::sinhala().required(), QString::fromUtf8("අවශ්") + zwj + QString::fromUtf8("යයි"));
    EXPECT_TRUE(S::sinhala().billLanguageHelp().contains(QString::fromUtf8("මුද්") + zwj + QString::fromUtf8("රණය")));
    EXPECT_TRUE(S::sinhala().staffTitle().startsWith(QString::fromUtf8("කාර්") + zwj + QString::fromUtf8("ය")));
    // an ending virama and one before another letter stay as they are
    EXPECT_EQ(joinSinhalaConjuncts(QString::fromUtf8("බිල්පත්")), QString::fromUtf8("බිල්පත්"));
    // Joining twice must not add a second joiner: this text already carries one.
    EXPECT_EQ(joinSinhalaConjuncts(S::sinhala().required()), S::sinhala().required());
    // English lookups are unchanged
    EXPECT_EQ(S::english().required(), "Required");
}

// A repaya only in the words that take one; loanwords keep the visible virama. Yansaya and
// rakaransaya are joined in every word.
TEST(Strings, RepayaOnlyInTheWordsThatTakeIt) {
    const QString zwj(QChar(0x200D));
    const auto plain = [](const char* s) { return QString::fromUtf8(s); };
    struct Case {
        const char* text;
        QString joined;
    };
    // The printer word shows both rules at once: its ප් before ර gets the joiner, while its ර්
    // before ව does not.
    const Case cases[] = {
        {"වර්ණ", plain("වර්") + zwj + plain("ණ")},
        {"කාර්යය", plain("කාර්") + zwj + plain("යය")},
        {"වාර්තා", plain("වාර්") + zwj + plain("තා")},
        {"සම්පූර්ණ", plain("සම්පූර්") + zwj + plain("ණ")},
        {"ප්රින්ටර්වලට", plain("ප්") + zwj + plain("රින්ටර්වලට")},
        {"කස්ටමර්ලා", plain("කස්ටමර්ලා")},
        {"බාර්කෝඩ්", plain("බාර්කෝඩ්")},
        {"අවශ්ය", plain("අවශ්") + zwj + plain("ය")},
        {"මුද්රණය", plain("මුද්") + zwj + plain("රණය")},
    };
    for (const Case& c : cases) EXPECT_EQ(joinSinhalaConjuncts(plain(c.text)), c.joined) << c.text;
}

TEST(Strings, KnownMessagesAndPatterns) {
    const S& si = S::sinhala();
    struct Case {
        const char* en;
        const char* si;
    };
    // The last three cases carry values over: from "up to 3 of Sugar 1kg" both the 3 and the name
    // are taken, and the Sinhala puts the name first.
    const Case cases[] = {
        {"This bill is not a job.", "මේ බිල වැඩක් නෙවෙයි."},
        {"That PIN is not right.", "ඒ PIN එක හරි නැහැ."},
        {"Pick today or a later day.", "අද හෝ ඊට පස්සේ දවසක් තෝරන්න."},
        {"This bill was already paid off by payment #1042.", "මේ බිල දැනටමත් ගෙවීම #1042 වලින් ගෙවලා ඉවරයි."},
        {"Tea has already been returned.", "Tea දැනටමත් ආපසු අරන්."},
        {"You can only return up to 3 of Sugar 1kg.", "Sugar 1kg වලින් ආපසු ගන්න පුළුවන් 3 ක් විතරයි."},
    };
    // The Sinhala above is typed without joiners, so the expectation is joined first; known() has
    // to return joined text.
    for (const auto& c : cases) EXPECT_EQ(si.known(c.en), joinSinhalaConjuncts(QString::fromUtf8(c.si))) << c.en;
    // Both database texts are in the map.
    EXPECT_NE(si.known(kDbBusyMessage), QString::fromUtf8(kDbBusyMessage));
    EXPECT_NE(si.known(kDbUnreadableMessage), QString::fromUtf8(kDbUnreadableMessage));
    // Exact text only; unknown messages stay English; English changes nothing.
    for (const char* other : {"This bill is not a job. ", "this bill is not a job.", "Something else.",
                              "Tea has already been returned.\n"})
        EXPECT_EQ(si.known(other), other);
    EXPECT_EQ(S::english().known("This bill is not a job."), "This bill is not a job.");
}

} // namespace
} // namespace varnoke
