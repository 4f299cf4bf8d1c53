// Settings keys and values in INI files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Exception.h"
#include "platform/Registry.h"

using rir::Registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_user = m_dir.path() + QStringLiteral("/user.ini");
        m_system = m_dir.path() + QStringLiteral("/system.ini");
        Registry::setFilePath(Registry::Scope::User, m_user);
        Registry::setFilePath(Registry::Scope::System, m_system);
    }
    void TearDown() override
    {
        Registry::setFilePath(Registry::Scope::User, QString());
        Registry::setFilePath(Registry::Scope::System, QString());
    }

    QTemporaryDir m_dir;
    QString m_user;
    QString m_system;
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveInTheFile)
{
    {
        Registry reg;
        EXPECT_FALSE(reg.openKey(QStringLiteral("Software\\korvane\\Dulcamo\\TFrmVarList")));
        ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\korvane\\Dulcamo\\TFrmVarList"), true));
        EXPECT_EQ(reg.currentKey(), "Software\\korvane\\Dulcamo\\TFrmVarList");
        reg.writeInteger(QStringLiteral("namewidth"), 120);
        reg.writeInteger(QStringLiteral("negative"), -2147483647 - 1);
        reg.writeString(QStringLiteral("text"), QStringLiteral("a, b = \"c\"; [d]\n\u00E9"));
        reg.writeString(QStringLiteral("empty"), QString());
        reg.writeBool(QStringLiteral("showall"), true);
        reg.writeBool(QStringLiteral("hidden"), false);
        reg.flush();
    }
    EXPECT_TRUE(QFile::exists(m_user));
    EXPECT_FALSE(QFile::exists(m_system));

    Registry reg;
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\korvane\\Dulcamo\\TFrmVarList")));
    EXPECT_EQ(reg.readInteger(QStringLiteral("namewidth")), 120);
    EXPECT_EQ(reg.readInteger(QStringLiteral("negative")), -2147483647 - 1);
    EXPECT_EQ(reg.readString(QStringLiteral("text")), QStringLiteral("a, b = \"c\"; [d]\n\u00E9"));
    EXPECT_TRUE(reg.valueExists(QStringLiteral("empty")));
    EXPECT_EQ(reg.readString(QStringLiteral("empty"), QStringLiteral("def")), "");
    EXPECT_TRUE(reg.readBool(QStringLiteral("showall")));
    EXPECT_FALSE(reg.readBool(QStringLiteral("hidden"), true));
    QStringList names = reg.valueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"empty", "hidden", "namewidth", "negative", "showall", "text"}));
}

TEST_F(RegistryTest, ReadersGiveTheDefaultForMissingOrWrongValues)
{
    QFile f(m_system);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Software/korvane/nimbra/players]\n"
            "timeout=30\n"
            "word=sixty\n"
            "blanks=\" 45 \"\n"
            "huge=99999999999\n"
            "list=1, 2\n"
            "flag=TRUE\n"
            "maybe=perhaps\n");
    f.close();

    Registry reg(Registry::Scope::System);
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")));
    struct Row {
        const char* name;
        int expected;
    };
    for (const Row& row : {Row{"timeout", 30}, Row{"word", 60}, Row{"blanks", 45}, Row{"huge", 60}, Row{"list", 60},
                           Row{"missing", 60}}) {
        EXPECT_EQ(reg.readInteger(QString::fromLatin1(row.name), 60), row.expected) << row.name;
    }
    EXPECT_TRUE(reg.readBool(QStringLiteral("flag")));
    EXPECT_TRUE(reg.readBool(QStringLiteral("maybe"), true));
    EXPECT_FALSE(reg.readBool(QStringLiteral("maybe"), false));
    EXPECT_EQ(reg.readString(QStringLiteral("missing"), QStringLiteral("d")), "d");
    EXPECT_EQ(reg.readString(QStringLiteral("list"), QStringLiteral("d")), "d");
    // Names that cannot be value names.
    EXPECT_FALSE(reg.valueExists(QStringLiteral("a/timeout")));
    EXPECT_EQ(reg.readInteger(QStringLiteral("..\\timeout"), 7), 7);
    EXPECT_THROW(reg.writeString(QStringLiteral("a/b"), QStringLiteral("x")), rir::Exception);
    EXPECT_THROW(reg.writeString(QString(), QStringLiteral("x")), rir::Exception);

    // A missing file is an empty store.
    Registry::setFilePath(Registry::Scope::System, m_dir.path() + QStringLiteral("/none.ini"));
    Registry empty(Registry::Scope::System);
    EXPECT_FALSE(empty.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")));
    EXPECT_EQ(empty.readInteger(QStringLiteral("timeout"), 60), 60);
}

TEST_F(RegistryTest, KeysRelativeAbsoluteAndDeleted)
{
    Registry reg;
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\X"), true));
    ASSERT_TRUE(reg.openKey(QStringLiteral("Y"), true)); // below the current key
    EXPECT_EQ(reg.currentKey(), "Software\\X\\Y");
    reg.writeString(QStringLiteral("v"), QStringLiteral("1"));
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\X\\Z"), true));
    reg.writeString(QStringLiteral("w"), QStringLiteral("2"));
    reg.closeKey();
    EXPECT_EQ(reg.currentKey(), "");
    EXPECT_TRUE(reg.keyExists(QStringLiteral("Software\\X\\Y")));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("Software\\X")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("Software\\X\\Q")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("Software/X")));
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\X")));
    QStringList keys = reg.keyNames();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Y", "Z"}));

    EXPECT_TRUE(reg.deleteValue(QStringLiteral("Z\\w")) == false); // not a value name
    ASSERT_TRUE(reg.openKey(QStringLiteral("Z")));
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("w")));
    EXPECT_FALSE(reg.deleteValue(QStringLiteral("w")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\X\\Z"))); // no value left under it

    EXPECT_TRUE(reg.deleteKey(QStringLiteral("\\Software\\X")));
    EXPECT_FALSE(reg.deleteKey(QStringLiteral("\\Software\\X")));
    EXPECT_EQ(reg.currentKey(), ""); // the current key went with it
    EXPECT_FALSE(reg.keyExists(QStringLiteral("Software\\X\\Y")));
}

TEST_F(RegistryTest, FilePathsAreSetPerScope)
{
    EXPECT_EQ(Registry::filePath(Registry::Scope::User), m_user);
    EXPECT_EQ(Registry::filePath(Registry::Scope::System), m_system);
    Registry::setFilePath(Registry::Scope::User, QString());
    EXPECT_FALSE(Registry::filePath(Registry::Scope::User).isEmpty());
    EXPECT_NE(Registry::filePath(Registry::Scope::User), Registry::filePath(Registry::Scope::System));
}
