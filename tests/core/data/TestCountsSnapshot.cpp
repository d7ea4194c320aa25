#include "core/data/CountsSnapshot.h"

#include "TestFiles.h"
#include "core/data/KillCounts.h"
#include "core/files/IniFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A zone's rows as "name host local" texts, in their order; "-" for a zone without rows.
QStringList Rows(const TDataList* list)
{
    if (!list || list->Count() == 0)
        return {"-"};
    QStringList rows;
    for (int i = 0; i < list->Count(); ++i)
        rows.append(QString("%1 %2 %3")
                        .arg(list->Items(i).CreatureName)
                        .arg(list->Items(i).HostKills)
                        .arg(list->Items(i).LocalKills));
    return rows;
}

QStringList FileRows(const TKillCounts& data, const QString& zone)
{
    TDataList list;
    data.GetZoneData(list, zone);
    return Rows(&list);
}

} // namespace

// The counts the windows read instead of the files: what the files' reader gives, zone by
// zone, and a snapshot never changes once made.
class TestCountsSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void readGivesWhatTheFilesGive();
    void zonesReadAgainLeaveEarlierSnapshotsAlone();
};

void TestCountsSnapshot::readGivesWhatTheFilesGive()
{
    QTemporaryDir folder;
    const QString program = folder.filePath("QuillmoorLogger");
    QVERIFY(WriteFileBytes(program + "_Data.ini",
                           "[Glade]\nBoar=3\nWolf=1\n[glade]\nBoar=99\n[Ol&#39; Grim]\nImp=2\n"));
    QVERIFY(WriteFileBytes(program + "_DataLocal.ini",
                           "[GLADE]\nwolf=4\nHare=1\n[Crypt]\nRat=5\n[Empty]\n"));
    const TKillCounts data(program);
    const auto snapshot = TCountsSnapshot::Read(data);
    for (const QString zone : {"Glade", "glade", "Ol&#39; Grim", "Crypt", "Empty", "Nowhere"})
        QCOMPARE(Rows(snapshot->Zone(zone)), FileRows(data, zone));
    QCOMPARE(Rows(snapshot->Zone("glade")), (QStringList{"Boar 3 0", "Wolf 1 4", "Hare 0 1"}));
    TDataList list;
    snapshot->GetZoneData(list, "Crypt");
    QCOMPARE(Rows(&list), QStringList{"Rat 0 5"});
}

// Hundreds of kills in hundreds of zones, each read again into a new snapshot: every snapshot
// holds the files as they were when it was made, the zones read again and the others alike,
// also a zone whose rows were all taken out.
void TestCountsSnapshot::zonesReadAgainLeaveEarlierSnapshotsAlone()
{
    QTemporaryDir folder;
    const QString program = folder.filePath("QuillmoorLogger");
    const int zones = 400;
    QByteArray local;
    for (int zone = 0; zone < zones; ++zone)
        local += "[Zone " + QByteArray::number(zone) + "]\nRat=1\n";
    QVERIFY(WriteFileBytes(program + "_DataLocal.ini", local));
    TKillCounts data(program);
    std::vector<std::shared_ptr<const TCountsSnapshot>> snapshots{TCountsSnapshot::Read(data)};
    std::vector<int> rats(zones, 1);
    std::vector<std::vector<int>> ratsThen{rats};
    TIniFile file(program + "_DataLocal.ini");
    for (int kill = 0; kill < 3 * zones; ++kill) {
        const int zone = kill * 7 % zones;
        const QString name = QString("Zone %1").arg(zone);
        if (kill == zones) {
            file.DeleteKey(name, "Rat");
            rats[size_t(zone)] = 0;
        } else {
            data.AddValue(name, "Rat");
            ++rats[size_t(zone)];
        }
        snapshots.push_back(snapshots.back()->WithZoneReadAgain(data, name));
        ratsThen.push_back(rats);
    }
    for (size_t at = 0; at < snapshots.size(); at += 97) {
        for (int zone = 0; zone < zones; ++zone) {
            const int count = ratsThen[at][size_t(zone)];
            const QStringList expected =
                count == 0 ? QStringList{"-"} : QStringList{QString("Rat 0 %1").arg(count)};
            QCOMPARE(Rows(snapshots[at]->Zone(QString("zone %1").arg(zone))), expected);
        }
    }
    for (int zone = 0; zone < zones; ++zone) {
        const QString name = QString("Zone %1").arg(zone);
        QCOMPARE(Rows(snapshots.back()->Zone(name)), FileRows(data, name));
    }
}

QTEST_GUILESS_MAIN(TestCountsSnapshot)
#include "TestCountsSnapshot.moc"
