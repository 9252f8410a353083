// One QCoreApplication for the whole test program: Qt loads the SQLite
// driver plugin only with one in place.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "history_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

}  // namespace
