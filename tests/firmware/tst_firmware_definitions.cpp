/*
 * Pins down the bytes of the firmware update protocols: checksums, the 20-byte image header,
 * command codes, addresses, numbered block packets and the packets of a differential update. The
 * parts build on one another. make_soft_update() fills the header with the address range and a CRC
 * of the image, bin_to_wbin() puts that header before the image, and block_packet() cuts the
 * result into blocks. make_diff_packets() sends the same header between the clear step and the
 * writes.
 */
#include "firmware/firmware_commands.h"
#include "firmware/firmware_packets.h"
#include "firmware/soft_update_struct.h"

#include <QtTest>

namespace tst_firmware_definitions {

using namespace fw_packets;

namespace {

// fromHex() skips characters that are not hex digits, so the spaces in the literals below merely
// separate fields.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Neighbouring bytes differ by 7 modulo 256, so data taken one byte off its place does not match.
QByteArray pattern(int size, int seed = 0)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed) & 0xFF);
    return out;
}

} // namespace

class TestFirmwareDefinitions : public QObject
{
    Q_OBJECT
private slots:
    void crc_xmodem_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << 0x31C3;
        QTest::newRow("no bytes") << QByteArray() << 0;
        // 0x80 and 0xFF have the top bit set and turn negative when read as signed char, which
        // would spoil a table index built from them.
        QTest::newRow("byte 0x80") << hex("80") << 0x9188;
        QTest::newRow("byte 0xFF") << hex("FF") << 0x1EF0;
    }
    void crc_xmodem()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, crc);
        QCOMPARE(int(CRC_calc(data)), crc);
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
        QCOMPARE(int(CRC_calc(p, p + data.size())), crc);
        // An end before the start must give 0, as an empty range does, and not run on through
        // memory.
        QCOMPARE(int(CRC_calc(p + data.size(), p)), 0);
    }

    void header_of_five_bytes_leaves_last_byte_out()
    {
        const QByteArray image = hex("0102030405");
        const soft_update h = make_soft_update(0x1000, image);
        QCOMPARE(h.format, 0x00010001u);
        QCOMPARE(h.start_address, 0x1000u);
        // The end address is inclusive: 0x1000 + 5 - 1 = 0x1004. The image CRC covers one byte
        // less than the image, here the first four.
        QCOMPARE(h.end_address, 0x1004u);
        QCOMPARE(h.image_crc, CRC_calc(hex("01020304")));
        QCOMPARE(h.reserved, 0u);
        const QByteArray bytes = soft_update_to_bytes(h);
        QCOMPARE(bytes.size(), 20);
        // Header words are stored low byte first, so 0x1000 becomes 00 10 00 00. The header's own
        // CRC covers the first 18 of the 20 bytes.
        QCOMPARE(bytes.left(4), hex("01000100"));
        QCOMPARE(bytes.mid(4, 4), hex("00100000"));
        QCOMPARE(bytes.mid(8, 4), hex("04100000"));
        QCOMPARE(h.header_crc, CRC_calc(bytes.left(18)));
        // The last byte is not covered: changing it changes neither CRC.
        QByteArray changed = image;
        changed[4] = char(0x99);
        QVERIFY(make_soft_update(0x1000, changed) == h);
        QCOMPARE(soft_update_to_bytes(make_soft_update(0x1000, changed)), bytes);
    }

    void header_edges()
    {
        // A single byte leaves nothing under the CRC, so it stays 0, and the end equals the start.
        // With no bytes the end falls one below the start: 0x1000 + 0 - 1 = 0x0FFF.
        const soft_update one = make_soft_update(0x2000, hex("AA"));
        QCOMPARE(one.image_crc, uint16_t(0));
        QCOMPARE(one.end_address, 0x2000u);
        const soft_update none = make_soft_update(0x1000, QByteArray());
        QCOMPARE(none.end_address, 0x0FFFu);
        QCOMPARE(make_soft_update(0x1000, QByteArray(0x1000, 'x')).end_address, 0x1FFFu);

        // The bootloader header differs from the plain CRC exactly by the mask.
        const QByteArray image = pattern(300);
        const soft_update plain = make_soft_update(BOOTLOADER_START_ADDRESS, image);
        const soft_update masked = make_soft_update(BOOTLOADER_START_ADDRESS, image, true);
        QCOMPARE(uint16_t(masked.header_crc ^ plain.header_crc), BOOTLOADER_HEADER_MASK);
        QCOMPARE(plain.header_crc, CRC_calc(soft_update_to_bytes(plain).left(18)));

        // Round trip and equality that ignores the reserved word only.
        soft_update back;
        QVERIFY(soft_update_from_bytes(soft_update_to_bytes(plain), back));
        QVERIFY(back == plain);
        back.reserved = 0x12345678;
        QVERIFY(back == plain);
        back.image_crc ^= 1;
        QVERIFY(back != plain);
        QVERIFY(!soft_update_from_bytes(QByteArray(19, '\0'), back));
    }

    void command_table()
    {
        // at() throws on a missing key without naming it; this loop reports the number of the
        // absent one first.
        for (int key = 0; key <= 17; ++key)
            QVERIFY2(umapFirmwareCommands.count(FirmwareCommands(key)) == 1, qPrintable(QString::number(key)));
        QCOMPARE(umapFirmwareCommands.at(FW_CMD_EF06), QByteArray("EF06"));
        QCOMPARE(umapFirmwareCommands.at(FW_CMD_CHIP_FRAME), QByteArray("DA"));
        QCOMPARE(umapFirmwareCommands.at(FW_CMD_REBOOT_SPARE), umapFirmwareCommands.at(FW_CMD_REBOOT));
        QCOMPARE(umapFirmwareCommands.at(FW_CMD_BLOCK_START), QByteArray("EF30"));
        QCOMPARE(umapFirmwareCommands.at(FW_CMD_EXT_APPLY), QByteArray("B8"));
        // The table holds its codes as text, while firmware_command_bytes() returns raw bytes:
        // EF82 is the first two of the four.
        const QByteArray reboot = firmware_command_bytes(FW_CMD_REBOOT);
        const QByteArray chip = firmware_command_bytes(FW_CMD_CHIP_REBOOT);
        QCOMPARE(reboot.size(), 4);
        QCOMPARE(chip.size(), 4);
        QCOMPARE(reboot.left(2), hex("EF82"));
        QVERIFY(reboot != chip);
        QCOMPARE(umMicrocontrollerTypesStr.at(MC_NBFI_MODULE), QStringLiteral("МС NB-Fi"));
        QCOMPARE(umMicrocontrollerTypesStr.at(MC_METERING_CHIP), QStringLiteral("Vango-измеритель"));

        // A main controller command is swapped for its counterpart for the chip or the external
        // module. The NB-Fi module keeps the main one, and FW_CMD_REBOOT stays as it is even for
        // the chip, though FW_CMD_CHIP_REBOOT exists with other bytes.
        QCOMPARE(command_for_controller(FW_CMD_MAIN_FRAME, MC_METERING_CHIP), FW_CMD_CHIP_FRAME);
        QCOMPARE(command_for_controller(FW_CMD_MAIN_READ_HEADER, MC_EXTERNAL_MODULE), FW_CMD_EXT_READ_HEADER);
        QCOMPARE(command_for_controller(FW_CMD_MAIN_APPLY, MC_NBFI_MODULE), FW_CMD_MAIN_APPLY);
        QCOMPARE(command_for_controller(FW_CMD_REBOOT, MC_METERING_CHIP), FW_CMD_REBOOT);
    }

    void bootloader_pair_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("crc");
        QTest::addColumn<bool>("needed");
        QTest::newRow("faulty") << QByteArray("3.9.6.2") << hex("34E0") << true;
        QTest::newRow("longer version") << QByteArray("3.9.6.20") << hex("34E0") << false;
        QTest::newRow("other version") << QByteArray("3.9.6.3") << hex("34E0") << false;
        QTest::newRow("other crc") << QByteArray("3.9.6.2") << hex("34E1") << false;
    }
    void bootloader_pair()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, crc);
        QFETCH(bool, needed);
        QCOMPARE(is_bootloader_update_needed(version, crc), needed);
    }

    void addresses_data()
    {
        QTest::addColumn<int>("controller");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<uint>("start");
        QTest::addColumn<QList<uint>>("probes");
        // For the main controller the version decides: 6.9 starts at 0x08001000, 7.0 at 0x1000.
        // Version 6.9 has two addresses to probe for a header, and their order is part of the
        // comparison.
        QTest::newRow("main 6.9") << 0 << 6 << 9 << 0x08001000u << QList<uint>{0x3D0000, 0x3E0000};
        QTest::newRow("main 7.0") << 0 << 7 << 0 << 0x1000u << QList<uint>{0x3C0000};
        QTest::newRow("main 5.9") << 0 << 5 << 9 << 0x08001000u << QList<uint>{0x60000};
        QTest::newRow("chip") << 1 << 7 << 4 << 0x2000u << QList<uint>{0x40000};
        QTest::newRow("external") << 2 << 7 << 4 << 0x2000u << QList<uint>{0x20000};
        QTest::newRow("nbfi") << 3 << 0 << 0 << 0x1000u << QList<uint>{0x3C0000};
    }
    void addresses()
    {
        QFETCH(int, controller);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(uint, start);
        QFETCH(QList<uint>, probes);
        const Version_Communication_Soft v{int16_t(major), int16_t(minor)};
        QCOMPARE(start_address_fw(MicrocontrollerTypes(controller), v), start);
        const std::vector<uint32_t> got = header_probe_addresses(MicrocontrollerTypes(controller), v);
        QCOMPARE(QList<uint>(got.begin(), got.end()), probes);
    }

    void block_protocol_of_hundred_bytes()
    {
        const QByteArray image = pattern(100);
        const QByteArray wbin = bin_to_wbin(image, 0x1000);
        // 20 header bytes and 100 image bytes make 120, so block 0 carries 80 and block 1 the
        // other 40, starting at image offset 80 - 20 = 60. Seven bytes precede the data: EF31FF,
        // the index with its low byte first, and a two-byte checksum. Block 2 would start past the
        // end and comes back empty.
        QCOMPARE(wbin.size(), 120);
        const QByteArray b0 = block_packet(wbin, 0);
        const QByteArray b1 = block_packet(wbin, 1);
        QCOMPARE(b0.left(5), hex("EF31FF0000"));
        QCOMPARE(b0.size(), 7 + 80);
        QCOMPARE(b0.mid(7, 4), hex("01000100"));
        QCOMPARE(b1.left(5), hex("EF31FF0100"));
        QCOMPARE(b1.size(), 7 + 40);
        QCOMPARE(b1.mid(7), image.mid(60));
        // FCS-16 of the data, low byte first (RFC 1662 check value 0x906E for "123456789").
        const QByteArray p = block_packet(QByteArray("123456789"), 0);
        QCOMPARE(p.mid(5, 2), hex("6E90"));
        QVERIFY(block_packet(wbin, 2).isEmpty());
        // The index field holds the low 16 bits.
        const QByteArray big(65537 * 80, 'z');
        QCOMPARE(block_packet(big, 65536).mid(3, 2), hex("0000"));
    }

    void indexed_frames()
    {
        // The top address byte shares a byte with the operation: 0x60 | 0x12 gives 0x72, and 3456
        // follows. Index and address go high byte first here, unlike the index in block_packet().
        QCOMPARE(indexed_write(0xD4, 5, 0x123456, hex("AB")), hex("D4000572 3456AB"));
        QCOMPARE(indexed_write(0xDA, 0x0102, 0x50, hex("01")), hex("DA0102600050 01"));
        QCOMPARE(indexed_frame(0xD4, 1, OP_CLEAR), hex("D4000120"));
        QCOMPARE(last_index_query(0xD4), hex("D4FFFF80"));
        QCOMPARE(read_header_request(0xD6, 0x3C0000), hex("D6143C0000"));
        QCOMPARE(indexed_block_size(MC_NBFI_MODULE), 220);
        QCOMPARE(indexed_block_size(MC_MAIN), 80);
    }

    void differential_identical_images()
    {
        const QByteArray image = pattern(500);
        const auto packets = make_diff_packets(image, image, 0x1000);
        QCOMPARE(int(packets.size()), 7);
        const soft_update h = make_soft_update(0x1000, image);
        QCOMPARE(packets[0].data, hex("D5"));
        QCOMPARE(packets[0].expected_answer, hex("D500"));
        // 500 bytes from 0x1000 end at 0x1000 + 0x1F3 = 0x11F3. The expected answer holds the CRC
        // of the old image without its last byte, high byte first, which ties the packets to that
        // image.
        QCOMPARE(packets[1].data, hex("D4000180 001000 0011F3"));
        QByteArray crc_answer = hex("D480");
        const uint16_t old_crc = CRC_calc(image.left(499));
        crc_answer.append(char(old_crc >> 8)).append(char(old_crc & 0xFF));
        QCOMPARE(packets[1].expected_answer, crc_answer);
        QCOMPARE(packets[2].data, hex("D4000220"));
        QCOMPARE(packets[3].data, hex("D4000340") + soft_update_to_bytes(h));
        // No region differs, yet the last offset, 0x1F3, still gets a write of FF; the image CRC
        // does not cover that byte.
        QCOMPARE(packets[4].data, hex("D4000460 01F3FF"));
        QCOMPARE(packets[4].packet_number, 4u);
        QCOMPARE(packets[5].data, hex("D40005A0"));
        QCOMPARE(packets[6].data, hex("D40005C0"));
        QCOMPARE(packets[5].expected_answer, hex("D4A000"));
    }

    void differential_one_changed_byte()
    {
        const QByteArray old_image = pattern(0x1300);
        QByteArray new_image = old_image;
        new_image[0x1234] = char(~new_image.at(0x1234));
        const auto packets = make_diff_packets(new_image, old_image, 0x1000);
        // One write more than for equal images. It carries the offset in the image, 0x1234,
        // without the start address 0x1000, while the CRC request carries full addresses.
        QCOMPARE(int(packets.size()), 8);
        QByteArray write = hex("D4000460 1234");
        write.append(new_image.at(0x1234));
        QCOMPARE(packets[4].data, write);
        QCOMPARE(packets[5].data.left(3), hex("D40005"));
    }

    void differential_regions_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("regions");
        // The gap is the number of equal bytes between the changes at 100 and 101 + gap. With 31
        // the second change is at 132 and one region spans 100 to 132, equal bytes included; with
        // 32 it is at 133 and gets a region of its own.
        QTest::newRow("31 equal bytes join") << 31 << 1;
        QTest::newRow("32 equal bytes split") << 32 << 2;
    }
    void differential_regions()
    {
        QFETCH(int, gap);
        QFETCH(int, regions);
        const QByteArray old_image = pattern(400);
        QByteArray new_image = old_image;
        new_image[100] = char(~new_image.at(100));
        new_image[101 + gap] = char(~new_image.at(101 + gap));
        const auto got = diff_regions(new_image, old_image);
        QCOMPARE(got.size(), regions);
        QCOMPARE(got.first().offset, 100u);
    }

    void differential_long_region_keeps_bit_20()
    {
        // 200 changed bytes at 0x10000: two full writes and a remainder of 40, all with address bit 16 set.
        const QByteArray old_image = pattern(0x10200);
        QByteArray new_image = old_image;
        for (int i = 0; i < 200; ++i)
            new_image[0x10000 + i] = char(~new_image.at(0x10000 + i));
        auto packets = make_diff_packets(new_image, old_image, 0x1000);
        // Seven packets as for equal images plus three writes, at 0x10000, 0x10050 and 0x100A0.
        // Address bit 16 turns the 0x60 of the operation byte into 0x61.
        QCOMPARE(int(packets.size()), 10);
        QCOMPARE(packets[4].data.left(6), hex("D4000461 0000"));
        QCOMPARE(packets[5].data.left(6), hex("D4000561 0050"));
        QCOMPARE(packets[6].data.left(6), hex("D4000661 00A0"));
        QCOMPARE(packets[6].data.size(), 6 + 40);

        // Beyond 1 MiB the remainder and the end byte keep address bit 20.
        const QByteArray big_old = pattern(0x100100);
        QByteArray big_new = big_old;
        for (int i = 0; i < 10; ++i)
            big_new[0x100010 + i] = char(~big_new.at(0x100010 + i));
        packets = make_diff_packets(big_new, big_old, 0x1000);
        // Bit 20 turns 0x60 into 0x70. Packet 5 is the end byte, at 0x100100 - 1 = 0x1000FF.
        QCOMPARE(packets[4].data.left(6), hex("D4000470 0010"));
        QCOMPARE(packets[5].data.left(6), hex("D4000570 00FF"));
    }

    void differential_longer_new_image_sends_tail()
    {
        const QByteArray old_image = pattern(300);
        // Bytes past the end of the old image count as changed, so 300 equal bytes are followed by
        // one region of 50 at offset 300.
        const QByteArray new_image = old_image + QByteArray(50, char(0x42));
        const auto regions = diff_regions(new_image, old_image);
        QCOMPARE(regions.size(), 1);
        QCOMPARE(regions.first().offset, 300u);
        QCOMPARE(regions.first().data, QByteArray(50, char(0x42)));
    }
};

} // namespace tst_firmware_definitions

KESTOR_TEST_GUILESS_MAIN(tst_firmware_definitions::TestFirmwareDefinitions)
#include "tst_firmware_definitions.moc"
