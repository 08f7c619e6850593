#pragma once

#include <QWidget>

#include <functional>

namespace varnoke {

// The whole application when the start-up check found a reason not to start: the problem text
// and one button that ends the program. English only; no providers, no database.
class StartupProblemApp : public QWidget {
    Q_OBJECT
public:
    explicit StartupProblemApp(const QString& problem, std::function<void()> onClose = {}, QWidget* parent = nullptr);
};

} // namespace varnoke
