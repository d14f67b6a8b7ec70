/*
 * Keeps two maps under one read-write lock: registered defaults, held only in memory, and
 * persistent values, loaded once from a property-list file when the store is built. Every read
 * resolves a key to the set value, else the registered default; the typed reads pass a predicate
 * to usableObject, so a value of a type they cannot use falls back to the default. Writes change
 * the map under the write lock, then persist merges only the written keys into the file as it is
 * on disk at that moment, then notify compares each key's effective value before and after and
 * calls observers with no lock held. A settings file that cannot be read is renamed aside rather
 * than written over, both at load and at a later write.
 */
#include "platform/UserDefaults.h"

#include "platform/AtomicFileWriter.h"
#include "platform/PropertyList.h"
#include "platform/StandardLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace penwick::platform {

// A function-local static: built once, on the first call, and C++ makes that first construction
// safe when several threads race to it.
UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(QDir(configDirectory(QStringLiteral("Penwick"))).filePath(QStringLiteral("Penwick.plist")));
    return defaults;
}

UserDefaults::UserDefaults(QString settingsFilePath)
    : m_path(std::move(settingsFilePath))
{
    // Runs without the lock: no other thread can reach the object before its constructor returns.
    load();
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::load()
{
    // No file is no error: m_values stays empty, every read answers the registered default, and
    // m_error stays empty.
    if (!QFileInfo::exists(m_path))
        return;
    const PropertyListResult result = readPropertyListFile(m_path);
    if (result.ok() && result.value.typeId() == QMetaType::QVariantMap) {
        m_values = result.value.toMap();
        return;
    }
    // Keep an unreadable settings file aside rather than overwriting it with our next write.
    const QString aside = unreadableFileName();
    // m_values stays empty either way; should the rename fail, the file is still at m_path, and
    // persist tries again to move it aside before any write, writing nothing when it cannot.
    if (QFile::rename(m_path, aside))
        m_keptUnreadableFile = aside;
    m_error = QStringLiteral("The settings file %1 could not be read (%2); it was kept as %3.")
                  .arg(m_path, result.ok() ? QStringLiteral("not a dictionary") : result.error, aside);
}

QString UserDefaults::lastError() const
{
    QReadLocker lock(&m_lock);
    return m_error;
}

QString UserDefaults::keptUnreadableFile() const
{
    QReadLocker lock(&m_lock);
    return m_keptUnreadableFile;
}

// The caller must hold m_lock, for reading or writing. A set value hides the registered one
// whatever its type; the typed checks are made in usableObject, not here. An invalid QVariant when
// the key is in neither map.
QVariant UserDefaults::effectiveLocked(const QString& key) const
{
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return it.value();
    return m_registered.value(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    // Each key's effective value before the new default, so that notify reports only keys whose
    // value shows the change: with "width" set to 5, registering a default of 3 leaves it at 5 and
    // calls no observer.
    QVariantMap before;
    {
        QWriteLocker lock(&m_lock);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            before.insert(it.key(), effectiveLocked(it.key()));
            m_registered.insert(it.key(), it.value());
        }
    }
    // After the write lock is released: notify takes the read lock itself, and observers may read
    // the store.
    notify(defaults.keys(), before);
}

bool UserDefaults::registerDefaultsFromFile(const QString& path, QString* error)
{
    const PropertyListResult result = readPropertyListFile(path);
    // All or nothing: a file that fails, or holds anything but a dictionary, registers no key at
    // all.
    if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = result.ok() ? path + QStringLiteral(": not a dictionary") : result.error;
        return false;
    }
    registerDefaults(result.value.toMap());
    return true;
}

QVariant UserDefaults::object(const QString& key) const
{
    QReadLocker lock(&m_lock);
    return effectiveLocked(key);
}

bool UserDefaults::hasValue(const QString& key) const
{
    QReadLocker lock(&m_lock);
    return m_values.contains(key);
}

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    // Bool counts as a number, so a property-list boolean reads as 1 or 0 through integerForKey
    // and doubleForKey.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isNumericText(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    bool ok = false;
    v.toString().trimmed().toDouble(&ok);
    return ok;
}

bool isYesOrNoText(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString().trimmed().toLower();
    // Numeric text counts as well; boolForKey then reads it through toLongLong.
    return s == u"yes" || s == u"no" || s == u"true" || s == u"false" || isNumericText(v);
}

bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

bool isStringList(const QVariant& v)
{
    // An empty QVariantList passes, since all_of over no items is true.
    if (v.typeId() == QMetaType::QStringList)
        return true;
    if (v.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList items = v.toList();
    return std::all_of(items.cbegin(), items.cend(), [](const QVariant& item) { return item.typeId() == QMetaType::QString; });
}

} // namespace

QVariant UserDefaults::usableObject(const QString& key, const std::function<bool(const QVariant&)>& usable) const
{
    // The read lock is held while `usable` runs, so a predicate must not write to the store.
    QReadLocker lock(&m_lock);
    const auto it = m_values.constFind(key);
    // A set value that fails `usable` is passed over; the registered default gets the same test,
    // and when it fails too the answer is an invalid QVariant, which reads as false, 0 or empty.
    if (it != m_values.cend() && usable(it.value()))
        return it.value();
    // A value of the wrong type (written by hand, or by another program) reads as the default.
    const QVariant registered = m_registered.value(key);
    return usable(registered) ? registered : QVariant();
}

QVariant UserDefaults::objectOfType(const QString& key, QMetaType::Type type) const
{
    // The match is exact: a stored Int does not satisfy a request for LongLong.
    return usableObject(key, [type](const QVariant& value) { return value.typeId() == int(type); });
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = usableObject(key, [](const QVariant& value) { return isNumber(value) || isYesOrNoText(value); });
    if (v.typeId() == QMetaType::QString) {
        // Examples: " Yes " trims and lowers to "yes", true; "2" is true; "0.5" passes
        // isNumericText, yet toLongLong cannot parse it and gives 0, so it reads false.
        const QString s = v.toString().trimmed().toLower();
        return s == u"yes" || s == u"true" || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = usableObject(key, [](const QVariant& value) { return isNumber(value) || isNumericText(value); });
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // A number written by hand may lie beyond any integer: it saturates.
        const bool text = v.typeId() == QMetaType::QString;
        const double d = text ? v.toString().trimmed().toDouble() : v.toDouble();
        if (std::isnan(d))
            return 0;
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (d < -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return text ? static_cast<qint64>(d) : v.toLongLong();
    }
    return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant v = usableObject(key, [](const QVariant& value) { return isNumber(value) || isNumericText(value); });
    return v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble() : v.toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const
{
    // Only String, Int, LongLong and Double convert: a UInt, Float, Bool or list read as the
    // registered default instead; a Double of 2.5 reads as "2.5".
    const QVariant v = usableObject(key, [](const QVariant& value) {
        const int type = value.typeId();
        return type == QMetaType::QString || type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double;
    });
    return v.isValid() ? v.toString() : QString();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    return usableObject(key, isStringList).toStringList();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    return usableObject(key, isList).toList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    return usableObject(key, [](const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }).toMap();
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    // One key goes through setValues, so it shares the single replacement of the file.
    return setValues({ { key, value } });
}

bool UserDefaults::setValues(const QVariantMap& values)
{
    // Memory changes first: reads in this process see the new values even when persist then fails.
    // Only `values` is passed on, so keys another program wrote to the file are not replaced with
    // this process's copies.
    QVariantMap before;
    {
        QWriteLocker lock(&m_lock);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            before.insert(it.key(), effectiveLocked(it.key()));
            if (it.value().isValid())
                m_values.insert(it.key(), it.value());
            else
                m_values.remove(it.key());
        }
    }
    const bool saved = persist(values, false);
    notify(values.keys(), before);
    return saved;
}

bool UserDefaults::removePersistentDomain()
{
    // Registered defaults are untouched; notify reports only keys whose value differs from their
    // default, so a key set to the same value as its default calls no observer.
    QVariantMap before;
    QStringList keys;
    {
        QWriteLocker lock(&m_lock);
        keys = m_values.keys();
        for (const QString& key : keys)
            before.insert(key, effectiveLocked(key));
        m_values.clear();
    }
    // clearAll makes persist write an empty dictionary without reading the file first.
    const bool saved = persist({}, true);
    notify(keys, before);
    return saved;
}

namespace {

// The settings file's bytes now; none when there is no file (or it cannot be read).
std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

bool UserDefaults::persist(const QVariantMap& values, bool clearAll)
{
    // Merge into what is on disk now, so that a key the other program wrote meanwhile survives;
    // and should it write while this merge is written (both programs write as they start), the
    // merge is made again from its file rather than put over it.
    for (int attempt = 0;; ++attempt) {
        // With clearAll the file is not read: the dictionary written starts empty whatever is on
        // disk.
        const std::optional<QByteArray> read = clearAll ? std::nullopt : fileBytes(m_path);
        QVariantMap onDisk;
        QString keptAside;
        QString unreadable;
        if (read) {
            const PropertyListResult current = readPropertyList(*read);
            if (current.ok() && current.value.typeId() == QMetaType::QVariantMap) {
                onDisk = current.value.toMap();
            } else {
                // A file that cannot be read is no empty one: it is kept aside, as at start, and this
                // process's own values stand in for it instead of the keys written alone.
                unreadable = current.ok() ? QStringLiteral("not a dictionary") : current.error;
                const QString aside = unreadableFileName();
                // A file that can neither be read nor moved is never replaced: nothing is written,
                // and lastError says why.
                if (!QFile::rename(m_path, aside)) {
                    QWriteLocker lock(&m_lock);
                    m_error = QStringLiteral("The settings file %1 could not be read (%2) nor kept aside; it was not written.")
                                  .arg(m_path, unreadable);
                    return false;
                }
                keptAside = aside;
                QReadLocker lock(&m_lock);
                // The whole of m_values already holds `values`, so the merge below changes nothing
                // more; keys that were only in the unreadable file are lost from the new one.
                onDisk = m_values;
            }
        }
        // Only the written keys are merged: every other key on disk stays as the other program
        // left it, and an invalid value removes its key.
        if (!clearAll) {
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                if (it.value().isValid())
                    onDisk.insert(it.key(), it.value());
                else
                    onDisk.remove(it.key());
            }
        }

        QString error;
        bool changedMeanwhile = false;
        // A value that cannot be written as a property list leaves `error` set; the file is then
        // not touched and the failure is reported below.
        const QByteArray xml = writePropertyList(onDisk, &error);
        if (error.isEmpty()) {
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            // Only over the file the merge was made from (or none, when there was none or it was
            // kept aside); a few tries, then over whatever is there, as before.
            const bool checked = !clearAll && attempt < kMergeAttempts;
            // Once the unreadable file has been moved aside, the replacement expects no file at
            // m_path at all.
            const std::optional<QByteArray> from = keptAside.isEmpty() ? read : std::nullopt;
            const auto failure = writeFileAtomically(m_path, xml, std::nullopt,
                checked ? ReplaceCheck([this, from] { return fileBytes(m_path) == from; }) : ReplaceCheck());
            if (failure && failure->changedMeanwhile && checked) {
                changedMeanwhile = true;
            } else if (failure) {
                error = failure->reason;
            }
        }
        QWriteLocker lock(&m_lock);
        // The kept-aside file is recorded even on an attempt that is about to be made again.
        if (!keptAside.isEmpty()) {
            m_keptUnreadableFile = keptAside;
            m_error = QStringLiteral("The settings file %1 could not be read (%2); it was kept as %3.").arg(m_path, unreadable, keptAside);
        }
        // The lock is released as the iteration ends, and the next pass reads the file the other
        // program wrote.
        if (changedMeanwhile)
            continue;
        if (!error.isEmpty())
            m_error = QStringLiteral("The settings file %1 could not be written: %2").arg(m_path, error);
        return error.isEmpty();
    }
}

QString UserDefaults::unreadableFileName() const
{
    const QString stem = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Never over a file kept earlier in the same second.
    QString name = stem;
    // exists() follows links, so a link that leads nowhere reads as absent; the isSymLink test
    // keeps that name from being taken too. With the stem taken, "-2", then "-3", are tried.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = stem + QStringLiteral("-%1").arg(n);
    return name;
}

Observation UserDefaults::observe(const QString& key, QObject* context, Observer observer)
{
    auto entry = std::make_shared<Entry>();
    entry->key = key;
    entry->context = context;
    // QPointer reads as null both with no context and after the context is destroyed; this flag
    // tells the two apart.
    entry->hasContext = context != nullptr;
    entry->observer = std::move(observer);
    return m_observers.add(entry);
}

void UserDefaults::notify(const QStringList& keys, const QVariantMap& before)
{
    QStringList changed;
    {
        QReadLocker lock(&m_lock);
        for (const QString& key : keys) {
            // The effective value is compared, not the set one: removing a value equal to its
            // default changes nothing visible and is not reported.
            if (effectiveLocked(key) != before.value(key))
                changed.append(key);
        }
    }
    if (changed.isEmpty())
        return;

    // Observers whose context has been destroyed are dropped for good before any is called.
    m_observers.removeIf([](const Entry& e) { return e.hasContext && e.context.isNull(); });
    // A snapshot of the matching entries, so an observer may add or drop observations while it is
    // being called.
    const auto targets = m_observers.select([&](const Entry& e) { return changed.contains(e.key); });
    for (const auto& e : targets) {
        // An entry can be deactivated, or lose its context, after the snapshot, even by an earlier
        // observer in this loop, so each is checked again just before its call.
        if (!e->active || (e->hasContext && e->context.isNull()))
            continue;
        e->observer(e->key);
    }
}

} // namespace penwick::platform
