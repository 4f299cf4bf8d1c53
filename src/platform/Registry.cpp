/*
 * Stores registry-style keys and values in one QSettings INI file per scope. The key path a caller
 * writes with backslashes is turned into a '/'-separated settings group, which is kept in m_group
 * as the current key. Value names are joined onto that group. Readers first check valueExists,
 * then convert the stored text. Writers go through writeString, which rejects bad names. The
 * per-scope file paths are process-wide, and each object reads its path once, when it is
 * constructed.
 */
#include "platform/Registry.h"

#include <QSettings>

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace rir {

namespace {

// Slot 0 is the user scope and slot 1 the system scope; an empty slot means the default location.
// An object already built keeps the file it opened, so setFilePath affects only objects
// constructed after it.
QString g_paths[2];

int index(Registry::Scope s) { return s == Registry::Scope::User ? 0 : 1; }

QString defaultPath(Registry::Scope s)
{
    // This QSettings is built only for its fileName(): where Qt places an INI file for
    // organisation "rir" and application "registry" in that scope.
    const QSettings probe(QSettings::IniFormat, s == Registry::Scope::User ? QSettings::UserScope : QSettings::SystemScope,
                          QStringLiteral("rir"), QStringLiteral("registry"));
    return probe.fileName();
}

bool validValueName(const QString& name)
{
    // A '/' would split the name into settings groups, and a backslash is the key separator here.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\');
}

} // namespace

void Registry::setFilePath(Scope scope, const QString& path)
{
    g_paths[index(scope)] = path;
}

QString Registry::filePath(Scope scope)
{
    const QString& p = g_paths[index(scope)];
    return p.isEmpty() ? defaultPath(scope) : p;
}

Registry::Registry(Scope scope)
    : m_scope(scope), m_settings(std::make_unique<QSettings>(filePath(scope), QSettings::IniFormat))
{
}

Registry::~Registry() = default;

// For example, with m_group "Software/X", key "Y\\Z" gives "Software/X/Y/Z", while "\\Software"
// gives "Software". Empty parts are dropped, so "A\\\\B" gives "A/B". An empty key leaves the
// current group as it is.
QString Registry::resolve(const QString& key) const
{
    QStringList parts;
    if (!key.startsWith(u'\\') && !m_group.isEmpty())
        parts = m_group.split(u'/');
    for (const QString& part : key.split(u'\\', Qt::SkipEmptyParts))
        if (!part.contains(u'/'))
            parts << part;
        else
            return QString(); // not a key name; resolved to nothing that exists
    return parts.join(u'/');
}

bool Registry::groupExists(const QString& group) const
{
    // The empty group is the top, which always exists.
    if (group.isEmpty())
        return true;
    m_settings->beginGroup(group);
    // allKeys reaches values at any depth, so a group exists only if some value lies somewhere
    // below it.
    const bool exists = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return exists;
}

bool Registry::openKey(const QString& key, bool canCreate)
{
    if (key.contains(u'/'))
        return false;
    const QString group = resolve(key);
    // With canCreate, only m_group changes and nothing is written to the file.
    if (!canCreate && !groupExists(group))
        return false;
    m_group = group;
    return true;
}

void Registry::closeKey()
{
    m_group.clear();
}

QString Registry::currentKey() const
{
    QString k = m_group;
    k.replace(u'/', u'\\');
    return k;
}

bool Registry::keyExists(const QString& key) const
{
    if (key.contains(u'/'))
        return false;
    const QString group = resolve(key);
    // Unlike groupExists, the top itself is not reported as a key.
    return !group.isEmpty() && groupExists(group);
}

QString Registry::valuePath(const QString& name) const
{
    return m_group.isEmpty() ? name : m_group + u'/' + name;
}

bool Registry::valueExists(const QString& name) const
{
    return validValueName(name) && m_settings->contains(valuePath(name));
}

QStringList Registry::valueNames() const
{
    m_settings->beginGroup(m_group);
    const QStringList r = m_settings->childKeys();
    m_settings->endGroup();
    return r;
}

QStringList Registry::keyNames() const
{
    m_settings->beginGroup(m_group);
    const QStringList r = m_settings->childGroups();
    m_settings->endGroup();
    return r;
}

QString Registry::readString(const QString& name, const QString& defaultValue) const
{
    if (!valueExists(name))
        return defaultValue;
    // Values are read back through QSettings' INI parsing.
    const QVariant v = m_settings->value(valuePath(name));
    // A hand-written value with a comma reads as a list: it is no single string.
    if (v.metaType().id() == QMetaType::QStringList)
        return defaultValue;
    return v.toString();
}

int Registry::readInteger(const QString& name, int defaultValue) const
{
    if (!valueExists(name))
        return defaultValue;
    // The text comes through readString, so a list-valued entry arrives here as an empty text. The
    // range check is done on 64 bits: "3000000000" parses but gives the default.
    const std::optional<std::int64_t> n = numtext::parseInt(readString(name));
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return defaultValue;
    return int(*n);
}

bool Registry::readBool(const QString& name, bool defaultValue) const
{
    if (!valueExists(name))
        return defaultValue;
    // For example, " TRUE " gives true and "yes" gives the default.
    const QString t = readString(name).trimmed();
    if (t == QStringLiteral("1") || ascii::equal(t, u"true"))
        return true;
    if (t == QStringLiteral("0") || ascii::equal(t, u"false"))
        return false;
    return defaultValue;
}

void Registry::writeString(const QString& name, const QString& value)
{
    if (!validValueName(name))
        throw Exception(QStringLiteral("Invalid registry value name: \"%1\"").arg(name));
    m_settings->setValue(valuePath(name), value);
}

void Registry::writeInteger(const QString& name, int value)
{
    writeString(name, numtext::formatInt(value));
}

void Registry::writeBool(const QString& name, bool value)
{
    // "1" and "0" are the forms readBool reads back.
    writeString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Registry::deleteValue(const QString& name)
{
    if (!valueExists(name))
        return false;
    m_settings->remove(valuePath(name));
    return true;
}

bool Registry::deleteKey(const QString& key)
{
    if (!keyExists(key))
        return false;
    const QString group = resolve(key);
    // Removes the group with every value and group below it.
    m_settings->remove(group);
    // If the current key was deleted or lies below it, the object falls back to the top. For
    // example, m_group "A/B/C" with "\\A\\B" deleted is cleared. The added '/' keeps "A/Bx" from
    // matching "A/B".
    if (m_group == group || m_group.startsWith(group + u'/'))
        m_group.clear();
    return true;
}

void Registry::flush()
{
    // sync writes the pending changes, and status tells whether that write failed.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw Exception(QStringLiteral("The settings file \"%1\" cannot be written").arg(m_settings->fileName()));
}

} // namespace rir
