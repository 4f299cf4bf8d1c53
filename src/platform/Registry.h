// Keys and values of the system's settings, kept in INI files (one per scope) in place of the
// Windows registry. Key paths are written as in the registry, "Software\\Maker\\Product",
// and are case-sensitive. Value names must not contain '/' or '\\'.
//
//   rir::Registry reg(rir::Registry::Scope::System);
//   if (reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")))
//       timeout = reg.readInteger(QStringLiteral("timeout"), 60);
//
// Tests point the scopes at temporary files with setFilePath.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace rir {

class Registry {
public:
    enum class Scope { User, System };

    // The INI file behind a scope; an empty path goes back to the default location
    // (the user's or the system's configuration folder).
    static void setFilePath(Scope scope, const QString& path);
    static QString filePath(Scope scope);

    explicit Registry(Scope scope = Scope::User);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    Scope scope() const { return m_scope; }

    // Opens a key: one starting with '\\' from the top, any other below the current key.
    // Without canCreate a key that holds no value and no key fails (false, nothing changes).
    // A created key exists on disk once a value is written under it.
    bool openKey(const QString& key, bool canCreate = false);
    void closeKey(); // back to the top
    // The current key, registry style ("Software\\X"); empty at the top.
    QString currentKey() const;

    bool keyExists(const QString& key) const; // key as for openKey
    bool valueExists(const QString& name) const;
    QStringList valueNames() const; // of the current key
    QStringList keyNames() const;   // the keys directly below the current key

    // Readers give the default for a missing value or one that is not of the kind asked for.
    QString readString(const QString& name, const QString& defaultValue = QString()) const;
    // A decimal integer in 32 bits, blanks around it allowed.
    int readInteger(const QString& name, int defaultValue = 0) const;
    // "1"/"0", "true"/"false" in any case; other texts give the default.
    bool readBool(const QString& name, bool defaultValue = false) const;

    // Writers raise rir::Exception for a value name that cannot be stored, or when the file
    // cannot be written.
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void writeBool(const QString& name, bool value);
    bool deleteValue(const QString& name);
    // Deletes a key with everything below it; false when it did not exist.
    bool deleteKey(const QString& key);

    // Writes pending changes to the file (also done when the object goes away).
    void flush();

private:
    QString resolve(const QString& key) const; // to a settings group path
    QString valuePath(const QString& name) const;
    bool groupExists(const QString& group) const;

    Scope m_scope;
    std::unique_ptr<QSettings> m_settings;
    QString m_group; // settings group of the current key, '/'-separated
};

} // namespace rir
