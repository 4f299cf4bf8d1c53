#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

using namespace rir;

TEST(AsciiCase, LowerCaseFoldsAsciiLettersOnlyAndSharesAStringWithNoneToFold)
{
    const std::pair<QString, QString> table[] = {
        {QStringLiteral("Value"), QStringLiteral("value")}, {QStringLiteral("ABC_9z"), QStringLiteral("abc_9z")},
        {QStringLiteral("already"), QStringLiteral("already")}, {QString(), QString()},
        // Letters outside ASCII are left as they are.
        {QStringLiteral("\u00C4rger\u0130"), QStringLiteral("\u00C4rger\u0130")}, {QStringLiteral("Z\u00C9"), QStringLiteral("z\u00C9")},
    };
    for (const auto& [in, out] : table) {
        EXPECT_EQ(ascii::toLower(in), out) << in.toStdString();
        EXPECT_EQ(ascii::toLower(QStringView(in)), out) << in.toStdString();
    }
    // A string with nothing to fold comes back as itself, not as a copy.
    const QString name = QStringLiteral("v") + QString::number(12);
    EXPECT_TRUE(ascii::toLower(name).isSharedWith(name));
    EXPECT_FALSE(ascii::toLower(QStringLiteral("V12")).isSharedWith(name));
}
