#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QTest>

#include <stdexcept>

namespace varnoke::test {

// What a person reads under a field and presses, for a fixture that finds widgets by name
// (`find<W>(name)`, each fixture in its own way).
template <class Fixture> struct FormActions {
    // The message under `field` ("<field>Error"), empty while it is hidden.
    QString errorOf(const QString& field) {
        auto* label = self().template find<QLabel>(field + QStringLiteral("Error"));
        return label && !label->isHidden() ? label->text() : QString();
    }
    void click(const QString& button) {
        auto* b = self().template find<QAbstractButton>(button);
        if (!b) throw std::runtime_error(("no button " + button).toStdString());
        QTest::mouseClick(b, Qt::LeftButton);
    }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
};

} // namespace varnoke::test
