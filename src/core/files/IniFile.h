#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

// Write-through access to one INI file, entry by entry.
//
// Look-ups of sections and keys ignore the case of A to Z; sections and keys are listed in
// file order; blanks around keys and values are not part of them. When a section or key
// stands twice, the first one is read and written. A missing file, section or key reads as
// the caller's default.
//
// Lines are read as the platform's INI files have them: CR LF, LF and a lone CR end a line,
// a header is "[name]" followed by nothing but blanks or a ';' comment, and only ';' starts
// a comment. A file that is valid UTF-8 is read as UTF-8, any other as Windows-1252.
//
// Every write is on disk before it returns and changes only its own line: a new key goes
// after the last key of its section, a new section to the end of the file, every other byte
// stays, and so does what every other key reads, in this process and in any other.
// The file is written as TSafeFile writes (never left cut, keeping its permissions); a
// refused write raises TError("Unable to write to <path>") and leaves the file as it was. A
// file that may not be used where it lies (see TSafeFile::SharedFolderRefusal) reads as
// empty and raises that reason instead.
//
// Reads never serve a view older than the file: whatever is kept between calls is checked
// against the file on every call.
class TIniFile
{
public:
    // newFileMode: the permissions of a file the first write makes (the umask applies).
    explicit TIniFile(const QString& fileName, mode_t newFileMode = 0666);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    QString FileName() const;
    // A section or key name as look-ups take it (without the blanks around it); two such names
    // find the same section or key when their LowerAsciiText forms are equal. For readers that
    // keep what they read and look names up in it as this file would.
    static QString LookupName(const QString& name);

    QStringList ReadSections() const;
    // The keys of a section in file order; empty when the section is missing.
    QStringList ReadSection(const QString& section) const;
    // The (key, value) pairs of a section in file order, read in one pass.
    QList<std::pair<QString, QString>> ReadSectionValues(const QString& section) const;
    // The values of these keys of a section, read in one look at the file; none for a key the
    // section does not have.
    std::vector<std::optional<QString>> ReadValues(const QString& section,
                                                   const QStringList& keys) const;
    // The same pairs handed one by one to entry(key, value), without a list or a copy of
    // either text; the value lasts for the call only.
    using TEntryCall = std::function<void(const QString& key, QStringView value)>;
    void ForEachEntry(const QString& section, const TEntryCall& entry) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Whole-text decimal integer (blanks around it and a sign allowed), else the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Read as an integer: 0 is false, any other number true, anything else the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);
    // Removes the first entry of that key; nothing happens when there is none.
    void DeleteKey(const QString& section, const QString& key);

    // Runs writes (calls of this object's write methods) and puts them on disk in one write
    // of the file, with the bytes that they would leave one by one. When one of them or the
    // write of the file is refused, the file stays as it was and the error goes on.
    void WriteBatch(const std::function<void()>& writes);

private:
    class TImpl;

public:
    // While it lives, reads take the file as the first of them found it: one look at the
    // disk for a refresh that reads many sections, instead of one look a read. Writes still
    // look at the file. It must not outlive its file object.
    class TReadOnce
    {
    public:
        TReadOnce(TReadOnce&& other) noexcept;
        ~TReadOnce();
        TReadOnce(const TReadOnce&) = delete;
        TReadOnce& operator=(const TReadOnce&) = delete;
        TReadOnce& operator=(TReadOnce&&) = delete;

    private:
        friend class TIniFile;
        explicit TReadOnce(TImpl* impl);
        TImpl* FImpl;
    };
    [[nodiscard]] TReadOnce ReadOnce() const;

private:
    std::unique_ptr<TImpl> FImpl;
};
