#pragma once

// What every end-to-end case starts from: an X session, a fresh portable folder and, where it asks
// for one, the shop of a first day.

#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnoke::e2e {

// The first day's shop's one product.
inline constexpr auto kSugarCode = "4790000000011";

// The shop as it stands after a first day's set-up: the owner Nimal (PIN 1234, number 1 on
// "Who is selling?"), a cashier Kamal (PIN 4790, number 2) and one product with a code. Yields the
// cashier's id.
qint64 prepareShop(const QString& dataFolder);

// Chooses a user by number on "Who is selling?" and types their PIN as a person.
void logIn(const XSession& x, const QString& number, const QString& pin);

class ProgramCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the program (again) and waits for its window.
    RunningProgram& start(const QStringList& env = {});
    // Alt+F4 and the exit status 0.
    void expectEndsWhole(RunningProgram& p, int timeoutMs = 40000);
    QString shop() const { return folder_->shopFile(); }
    // The owner logs in, scans the one product on Sell and completes the sale; true once the
    // bill with its receipt number is in the shop file.
    bool sellOneBill();

    std::unique_ptr<XSession> x_;
    std::unique_ptr<ShopFolder> folder_;
    std::unique_ptr<RunningProgram> program_;
};

} // namespace varnoke::e2e
