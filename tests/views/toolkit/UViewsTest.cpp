#include "views/toolkit/UViews.h"

#include "views/hiview/HIObjectWidget.h"
#include "views/hiview/TObject.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(UViews, InitializeRegistersEachClassOnceAndAgainDoesNothing)
{
    ASSERT_EQ(UViews::Initialize(), noErr);
    const int registrations = TObject::RegistrationCount();
    EXPECT_EQ(UViews::Initialize(), noErr);
    EXPECT_EQ(TObject::RegistrationCount(), registrations);
    const QStringList names = UViews::RegisteredClassNames();
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), size_t(names.size()));
    for (const QString& name : names)
        EXPECT_FALSE(TObject::FindClassByName(name).isEmpty()) << name.toStdString();
}

// The nib names every registered class; each one must come out as a view of our own, not as the
// placeholder widget the loader makes for a class it does not know.
TEST(UViews, ANibNamingEveryRegisteredClassLoads)
{
    ASSERT_EQ(UViews::Initialize(), noErr);
    const auto window = UIBCarbonRuntime::CreateWindowFromNib(TCFString("Toolkit"), TCFString("AllClasses"));
    ASSERT_TRUE(window);
    for (const QString& name : UViews::RegisteredClassNames()) {
        auto* view = window->findChild<HIObjectWidget*>(QStringLiteral("view_") + name);
        ASSERT_NE(view, nullptr) << name.toStdString();
        EXPECT_NE(view->Object(), nullptr) << name.toStdString();
        EXPECT_EQ(view->geometry().size(), QSize(150, 36)) << name.toStdString();
    }
}

}  // namespace
