#include "main.h"

#include "data/app_database.h"
#include "data/db_errors.h"
#include "features/startup_problem_screen.h"
#include "startup_check.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace varnoke {

namespace {

// The normal root until the app frame stands: it opens the shop database (the whole opening
// sequence runs on its first statement) and says whether that worked.
class PlaceholderRoot : public QWidget {
public:
    PlaceholderRoot() {
        setObjectName(QStringLiteral("placeholderRoot"));
        setStyleSheet(QStringLiteral("#placeholderRoot { background: #121417; } QLabel { color: #e8eaed; font-size: 16px; }"));
        setAutoFillBackground(true);
        auto* status = new QLabel(QStringLiteral("Opening the shop's data…"), this);
        status->setObjectName(QStringLiteral("status"));
        status->setAlignment(Qt::AlignCenter);
        status->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(status);
        db_ = new AppDatabase(this);
        whenDone(
            db_->ensureDefaultOwner(), this,
            [status](qint64) { status->setText(QStringLiteral("Varnoke is ready.")); },
            [status](std::exception_ptr e) { status->setText(friendlyDbError(e)); });
    }

private:
    AppDatabase* db_;
};

} // namespace

int main(QMainWindow* window, const QStringList&) {
    window->setWindowTitle(QStringLiteral("Varnoke"));
    const std::optional<QString> problem = checkStartup().result();
    if (problem) window->setCentralWidget(new StartupProblemApp(*problem));
    else window->setCentralWidget(new PlaceholderRoot());
    return 0;
}

} // namespace varnoke
