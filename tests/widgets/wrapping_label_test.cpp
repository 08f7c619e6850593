/*
 * Puts a WrappingLabel and a plain QLabel through the same changes and compares their heights at
 * several widths after each one. The changes add up, so the rich text at the end is measured with
 * the fonts, margins and indent set before it. They go through QLabel&, whose setters aren't
 * virtual, so the label must notice a change by other means.
 */
#include "widgets/wrapping_label.h"

#include <QFont>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace varnoke;

namespace {

// Whatever changed since the last ask, the kept heights are those Qt's own label gives.
TEST(WrappingLabel, HeightForEachWidthFollowsEveryChangeLikeQtsOwnLabel) {
    WrappingLabel kept;
    QLabel plain;
    plain.setWordWrap(true);
    const QString longText = QStringLiteral("No product found for this code. Add it as a custom item, or look it up by name.");
    const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> changes = {
        {"short text", [](QLabel& l) { l.setText(QStringLiteral("Cart is empty")); }},
        {"long text", [&](QLabel& l) { l.setText(longText); }},
        {"Sinhala text", [](QLabel& l) { l.setText(QStringLiteral("මෙම කේතයට භාණ්ඩයක් හමු නොවීය. එය අභිරුචි අයිතමයක් ලෙස එක් කරන්න.")); }},
        {"bigger font", [](QLabel& l) {
             QFont f = l.font();
             // pointSize() is -1 for a font sized in pixels, so this step comes before the 9px
             // style sheet.
             f.setPointSize(f.pointSize() * 2);
             l.setFont(f);
         }},
        {"style sheet font", [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 9px;")); }},
        {"margin", [](QLabel& l) { l.setMargin(17); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(24, 24, 24, 24); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"rich text", [&](QLabel& l) { l.setText(QStringLiteral("<b>Bold</b> ") + longText); }},
    };
    for (const auto& [what, change] : changes) {
        change(kept);
        change(plain);
        // Widths repeat within a step, and each step starts with the width the last one ended on,
        // so a height kept from before the change would show.
        for (int width : {90, 200, 480, 200, 90}) {
            EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
        }
    }
}

} // namespace
