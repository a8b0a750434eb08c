// The vendor channel of the journals 1 to 10: ring read order, record request, descriptor and data blocks; and the
// journal kinds' request tables.

#include "journals/journal_kinds.h"
#include "journals/tervo5_journal.h"

#include <QtTest>

// Allows the vector to be stored in a QVariant, which the test data columns and QFETCH rely on.
// The macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(std::vector<int>)

namespace tst_journal_transfer {


// The tests follow a transfer: choose the ring places to read, build the requests, check the
// descriptor, decode the data blocks. The request tables and the version check come last.
class TestJournalTransfer : public QObject
{
    Q_OBJECT

private slots:
    // Reading starts at the place before head and goes down to 0. If last is above head, it goes
    // on from count_max - 1 down to the place after last. last itself is not read.
    void read_order_data()
    {
        QTest::addColumn<int>("count_max");
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("last");
        QTest::addColumn<std::vector<int>>("expected");
        std::vector<int> wrapped{2, 1, 0};
        for (int i = 499; i >= 421; --i)
            wrapped.push_back(i);
        // Three places below head, then 499 down to 421, which makes 82 in all.
        QTest::newRow("500, 3, 420 wraps") << 500 << 3 << 420 << wrapped;
        QTest::newRow("10, 2, 8") << 10 << 2 << 8 << std::vector<int>{1, 0, 9};
        // Place 9 is the end of the ring, so nothing lies above last and the second part is empty.
        QTest::newRow("10, 2, 9: last not below count_max - 1") << 10 << 2 << 9 << std::vector<int>{1, 0};
        QTest::newRow("empty") << 10 << 0 << 0 << std::vector<int>{};
        QTest::newRow("empty, any size") << 500 << 0 << 0 << std::vector<int>{};
        QTest::newRow("5, 0: no wrap") << 10 << 5 << 0 << std::vector<int>{4, 3, 2, 1, 0};
        QTest::newRow("last below head") << 10 << 5 << 3 << std::vector<int>{4, 3, 2, 1, 0};
        QTest::newRow("head 0, last 7") << 10 << 0 << 7 << std::vector<int>{9, 8};
        // Without a ring size there is nothing to wrap into, but the places below head are still
        // listed.
        QTest::newRow("count_max 0") << 0 << 2 << 5 << std::vector<int>{1, 0};
        // A head larger than the ring is limited to its size, so reading starts at 9 and no place
        // outside the ring is requested.
        QTest::newRow("head beyond the ring") << 10 << 65535 << 0 << std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    }

    void read_order()
    {
        QFETCH(int, count_max);
        QFETCH(int, head);
        QFETCH(int, last);
        QFETCH(std::vector<int>, expected);
        // The function works on 16-bit values, and 65535 in the last data row is the largest of
        // them. The result is copied into a vector because that is the type of the expected
        // column.
        const std::deque<uint16_t> order = tervo5::read_order(uint16_t(count_max), uint16_t(head), uint16_t(last));
        QCOMPARE(std::vector<int>(order.begin(), order.end()), expected);
    }

    // After EF 10 and the journal type comes the place, shifted left by four bits and sent high
    // byte first. 300 is 0x012C and becomes 12 C0.
    void record_request()
    {
        QCOMPARE(tervo5::record_request(0x07, 300), QByteArray::fromHex("EF100712C0"));
        QCOMPARE(tervo5::record_request(0x04, 1), QByteArray::fromHex("EF10040010"));
        QCOMPARE(tervo5::record_request(0x04, 0), QByteArray::fromHex("EF10040000"));
        // The shifted index is taken modulo 65536.
        QCOMPARE(tervo5::record_request(0x01, 4096 + 2), QByteArray::fromHex("EF10010020"));
    }

    void descriptor_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        // The fields used below are type 04, ring size 0190 (400), head 0002, last 0000 and FF in
        // the final byte. Up to three further bytes are accepted after it.
        const QByteArray good = QByteArray::fromHex("EF0F04050190000300020000000000FF");
        QTest::newRow("16 bytes") << good << int(tervo5::DescriptorStatus::Ok);
        QTest::newRow("19 bytes") << good + QByteArray(3, '\0') << int(tervo5::DescriptorStatus::Ok);
        QTest::newRow("20 bytes") << good + QByteArray(4, '\0') << int(tervo5::DescriptorStatus::TooLong);
        QTest::newRow("15 bytes") << good.left(15) << int(tervo5::DescriptorStatus::TooShort);
        // This reply is also shorter than 16 bytes, but it is reported as not being a descriptor:
        // the leading bytes are judged before the length.
        QTest::newRow("EF 10") << QByteArray::fromHex("EF10040010") << int(tervo5::DescriptorStatus::NotDescriptor);
    }

    void descriptor()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        Tervo5Descriptor d;
        QCOMPARE(int(tervo5::parse_descriptor(reply, d)), status);
        // The fields are compared for an accepted reply only; after a failed parse their contents
        // are not relied on.
        if (status == int(tervo5::DescriptorStatus::Ok)) {
            QCOMPARE(int(d.type_log), 4);
            QCOMPARE(int(d.count_max), 400);
            QCOMPARE(int(d.index_head), 2);
            QCOMPARE(int(d.index_last), 0);
            QCOMPARE(int(d.sec_before_send), 0xFF);
        }
    }

    void voltage_block_with_one_record()
    {
        // First place 5, type 0, operating time 1000; ts 0x01020304, code 3, values 23010 and 0.
        const QByteArray block = QByteArray::fromHex("00005000000003E8" "01020304" "03" "59E2" "0000");
        QList<tervo5::DecodedRecord> out;
        QVERIFY(tervo5::decode_block(block, out));
        QCOMPARE(out.size(), 1);
        const QMap<QString, QVariant> m = tervo5::record_map(out.at(0).record, out.at(0).extra);
        QCOMPARE(m.value("ts").toUInt(), 0x01020304u);
        QCOMPARE(m.value("work").toUInt(), 1000u);
        // The operating time is present under two keys with the same value; the table models read
        // timework.
        QCOMPARE(m.value("timework").toUInt(), 1000u);
        QCOMPARE(m.value("event").toInt(), 3);
        QCOMPARE(m.value("index").toInt(), 5);
        QCOMPARE(m.value("obis").toString(), QString("0.0.99.98.0.255"));
        const auto extra = m.value("ext_data").value<QMap<OBIS_cpp, QVariant>>();
        QCOMPARE(extra.value(OBIS_cpp(0, 0, 12, 7, 0, 255)).toInt(), 23010);
        QCOMPARE(extra.value(OBIS_cpp(0, 0, 12, 7, 4, 255)).toInt(), 0);
        QCOMPARE(extra.size(), 2);
    }

    void every_record_of_a_block_is_handed_on()
    {
        // Type 3 (6-byte records), first place 7, two records 100 s apart.
        const QByteArray block = QByteArray::fromHex("00007003000007D0" "00000064" "0500" "000000C8" "0600");
        QList<tervo5::DecodedRecord> out;
        QVERIFY(tervo5::decode_block(block, out));
        QCOMPARE(out.size(), 2);
        QCOMPARE(int(out.at(0).record.index), 7);
        QCOMPARE(int(out.at(1).record.index), 8);
        QCOMPARE(out.at(0).record.work, 2000u);
        QCOMPARE(out.at(1).record.work, 2100u);
        QCOMPARE(int(out.at(1).record.event), 6);
        QVERIFY(!out.at(0).extra.isValid());
        QVERIFY(!tervo5::record_map(out.at(0).record, out.at(0).extra).value("ext_data").isValid());
    }

    void record_layouts_of_every_type_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Record length in bytes, with the journal type as position.
        const int sizes[] = {9, 5, 5, 6, 5, 7, 5, 5, 5, 5, 6, 7};
        for (int t = 0; t < 12; ++t)
            QTest::newRow(qPrintable(QString("type %1").arg(t))) << t << sizes[t];
    }

    void record_layouts_of_every_type()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QCOMPARE(tervo5::record_size(uint8_t(type)), size);
        QByteArray block = QByteArray::fromHex("00001000000000010000002A");
        // The fourth header byte holds the type, so one block serves for the twelve layouts.
        block[3] = char(type);
        // The block already contains the four bytes of the timestamp 42. The filler completes
        // exactly one record, and its first byte is the event code 7. Type 10 reports event 0
        // regardless of it.
        block.append(QByteArray(size - 4, char(0x07)));
        QList<tervo5::DecodedRecord> out;
        QVERIFY(tervo5::decode_block(block, out));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).record.ts, 42u);
        QCOMPARE(int(out.at(0).record.event), type == 10 ? 0 : 7);
        QCOMPARE(int(out.at(0).record.obis.e), type);
    }

    void short_or_unknown_blocks_decode_nothing_data()
    {
        QTest::addColumn<QByteArray>("block");
        // Eight header bytes and a timestamp. The shortest record has five bytes, so one is
        // missing.
        QTest::newRow("12 bytes") << QByteArray::fromHex("000010010000000100000001");
        // Type 0x12 is outside the known layouts. The block is long enough for a five-byte record,
        // so it is the type that causes the refusal.
        QTest::newRow("unknown type") << QByteArray::fromHex("00001012000000010000002A07");
        QTest::newRow("empty") << QByteArray();
    }

    void short_or_unknown_blocks_decode_nothing()
    {
        QFETCH(QByteArray, block);
        QList<tervo5::DecodedRecord> out;
        QVERIFY(!tervo5::decode_block(block, out));
        QVERIFY(out.isEmpty());
    }

    void request_tables()
    {
        QCOMPARE(umapRequestsBuffer.at(LOGS_QUALITY_FOR_PERIOD), Info_Requesting_Data(248));
        QCOMPARE(umapRequestsBuffer.at(LOGS_U), Info_Requesting_Data(200));
        // The two combined kinds have no buffer of their own. A lookup with at() would throw for
        // them, so they have to be searched with find.
        QVERIFY(umapRequestsBuffer.find(LOGS_ALL_SEPARATE) == umapRequestsBuffer.end());
        QVERIFY(umapRequestsBuffer.find(LOGS_ALL_TOGETHER) == umapRequestsBuffer.end());
        // The table holds the request as hex text. Comparing the decoded bytes makes letter case
        // and separators irrelevant.
        QCOMPARE(QByteArray::fromHex(umapRequestsLogsTervo5.at(LOGS_COM)), QByteArray::fromHex("EF0F05"));
        QCOMPARE(umapRequestsLogsTervo5.size(), std::size_t(10));
        QCOMPARE(journals::request_of(LOGS_QUALITY_FOR_PERIOD, journals::JournalRequest::CaptureObjects),
                 get_captured_object_list_event_quality_for_period);
        QCOMPARE(journals::request_of(LOGS_U, journals::JournalRequest::EntriesInUse), busy_records_event_U);
        // Both variables are outputs of the reverse lookup. kind starts with a different value, so
        // the comparison shows that it was really written.
        Logs kind = LOGS_ALL_SEPARATE;
        journals::JournalRequest r = journals::JournalRequest::Buffer;
        QVERIFY(journals::journal_of_request(get_records_event_rele, kind, r));
        QCOMPARE(kind, LOGS_RELE);
        QCOMPARE(r, journals::JournalRequest::Buffer);
        // A request of the vendor channel belongs to no single journal, so the lookup reports
        // failure.
        QVERIFY(!journals::journal_of_request(request_tervo5, kind, r));
    }

    void version_gate_data()
    {
        // The journals are offered from version 7.6 on. The major number decides first: 8.0 passes
        // although its minor number is below 6. An unknown version, 0.0, counts as too old.
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("offered");
        QTest::newRow("7.5") << 7 << 5 << false;
        QTest::newRow("7.6") << 7 << 6 << true;
        QTest::newRow("8.0") << 8 << 0 << true;
        QTest::newRow("unknown") << 0 << 0 << false;
        QTest::newRow("negative minor") << 7 << -1 << false;
    }

    void version_gate()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, offered);
        Version_Communication_Soft v;
        v.major = int16_t(major);
        v.minor = int16_t(minor);
        QCOMPARE(journals::offers_spodes_journals(v), offered);
    }
};

} // namespace tst_journal_transfer

KESTOR_TEST_MAIN(tst_journal_transfer::TestJournalTransfer)
#include "tst_journal_transfer.moc"
