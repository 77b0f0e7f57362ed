// A power cut while config saves, stores the cursor position at its end, or
// storeval changes a value: IMAGE.CFG as the disk may hold it after each of
// the program's writes to it opens, and each of its blocks is as before the
// run or as after it (a table record by record). write_log records the
// writes and syncs; after a cut the disk holds what was synced and any of
// the writes since: all of them, none, the last one alone (a disk may put
// them down in another order), or the last cut short where it adds bytes at
// the file's end. A write in place of a value or a record counts as whole or
// not at all, as a disk writes a sector. Once the program has ended, nothing
// it wrote is still unsynced.
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "blockfile/blockfile.h"
#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Record;

struct Write {
    uint64_t at;
    std::string bytes;
};

// The log: each write, with the index into it of the last sync before it.
struct Log {
    std::vector<Write> writes;
    std::vector<std::size_t> synced_before;  // writes[0 .. synced_before[k]) are on the disk at write k
    std::size_t synced_at_end = 0;
};

Log read_log(const fs::path& p) {
    const std::string raw = kvtest::read_file(p);
    Log log;
    std::size_t synced = 0;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == 'S') {
            synced = log.writes.size();
            ++i;
            continue;
        }
        uint64_t at;
        uint32_t n;
        std::memcpy(&at, raw.data() + i + 1, 8);
        std::memcpy(&n, raw.data() + i + 9, 4);
        log.writes.push_back({at, raw.substr(i + 13, n)});
        log.synced_before.push_back(synced);
        i += 13 + n;
    }
    log.synced_at_end = synced;
    return log;
}

void apply(std::string& image, const Write& w, std::size_t keep = std::string::npos) {
    std::string bytes = w.bytes.substr(0, keep);
    if (image.size() < w.at + bytes.size()) image.resize(w.at + bytes.size(), '\0');
    image.replace(w.at, bytes.size(), bytes);
}

// A block file's blocks as the library reads them: a scalar's bytes, or a
// table's field list and its records. Empty when the file does not open or
// a block cannot be read.
struct Block {
    uint16_t type = 0;
    std::string bytes;                 // a scalar's data, a table's field list
    std::vector<std::string> records;  // a table's
};
std::optional<std::map<std::string, Block>> blocks_of(const fs::path& p) {
    BlockFile* f = blk_open(p.c_str());
    if (!f) return std::nullopt;
    std::map<std::string, Block> blocks;
    bool ok = true;
    for (int i = 1; ok && i < f->entry_count; ++i) {
        const DirEntry& e = f->directory[i];
        if (entry_type(&e) == BT_FREE) break;
        std::string name(e.name, strnlen(e.name, 16));
        Block b;
        b.type = entry_type(&e);
        if (b.type == BT_TABLE) {
            Table* t = tbl_open(f, name.c_str());
            if (!t) {
                ok = false;
                break;
            }
            b.bytes.assign(reinterpret_cast<char*>(t->field_list), 24u * t->field_count);
            for (int32_t k = 0; ok && k < tbl_count(t); ++k) {
                ok = tbl_read(t, k) == 0;
                b.records.emplace_back(reinterpret_cast<char*>(t->record_buffer), t->record_size);
            }
            tbl_close(t);
        } else {
            uint8_t* data = blk_read(f, name.c_str());
            if (!data && entry_size(&e) > 0) {
                ok = false;
                break;
            }
            b.bytes.assign(reinterpret_cast<char*>(data), entry_size(&e));
            pc::far_free(data);
        }
        blocks[name] = b;
    }
    blk_close(f);
    if (!ok) return std::nullopt;
    return blocks;
}

// Every block of image is as in before or as in after; none of before's is
// missing. What differs, or empty.
std::string judge(const std::map<std::string, Block>& before, const std::map<std::string, Block>& after,
                  const std::map<std::string, Block>& image) {
    for (const auto& [name, b] : before)
        if (!image.count(name)) return name + " is missing";
    for (const auto& [name, b] : image) {
        const Block* old = before.count(name) ? &before.at(name) : nullptr;
        const Block* now = after.count(name) ? &after.at(name) : nullptr;
        if (!now) return name + " is none of the run's";
        if (b.type != now->type || b.bytes != now->bytes) {
            if (!old || b.type != old->type || b.bytes != old->bytes) return name + " is neither as before nor after";
            continue;
        }
        for (std::size_t k = 0; k < b.records.size(); ++k) {
            bool as_before = old && k < old->records.size() && old->records[k] == b.records[k];
            bool as_after = k < now->records.size() && now->records[k] == b.records[k];
            if (!as_before && !as_after) return name + " record " + std::to_string(k) + " is neither";
        }
        if (old && b.records.size() < old->records.size()) return name + " lost records";
    }
    return "";
}

class PowerCut : public kvtest::MachineTest {
protected:
    void SetUp() override { power(0); }

    // Runs program in the folder with IMAGE.CFG made of text, its writes
    // logged; then judges the disk at every cut.
    void cut_everywhere(const std::string& text, const std::string& program, const std::vector<std::string>& args,
                        const std::string& script = "") {
        std::string why;
        ASSERT_TRUE(kvtest::write_cfg(folder / "IMAGE.CFG", text, &why)) << why;
        const std::string before_bytes = kvtest::read_file(folder / "IMAGE.CFG");
        const auto before = blocks_of(folder / "IMAGE.CFG");
        ASSERT_TRUE(before);
        const char* outer = std::getenv("LD_PRELOAD");
        std::string preload = kvtest::build_path("tests/libwrite_log.so");
        std::map<std::string, std::string> env = {
            {"KVPC_STATE", (folder / "state").string()}, {"KVPC_EMS", "off"},
            {"LD_PRELOAD", outer && *outer ? std::string(outer) + ":" + preload : preload},
            {"KVTEST_LOG", (folder / "writes.log").string()},
            {"KVTEST_LOG_FILE", fs::canonical(folder / "IMAGE.CFG").string()}};
        if (!script.empty()) {
            kvtest::write_file(folder / "input.txt", script);
            env["KVPC_INPUT"] = "input.txt";
        }
        fs::remove(folder / "writes.log");
        auto r = kvtest::run_program(program, args, env, folder.str());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto after = blocks_of(folder / "IMAGE.CFG");
        ASSERT_TRUE(after);
        const Log log = read_log(folder / "writes.log");
        ASSERT_FALSE(log.writes.empty());
        EXPECT_EQ(log.synced_at_end, log.writes.size()) << "writes left unsynced at the end";

        std::string synced = before_bytes;
        std::size_t applied = 0;
        for (std::size_t k = 0; k < log.writes.size(); ++k) {
            for (; applied < log.synced_before[k]; ++applied) apply(synced, log.writes[applied]);
            const Write& last = log.writes[k];
            std::string all = synced, none = synced, alone = synced, torn = synced;
            for (std::size_t j = applied; j < k; ++j) apply(all, log.writes[j]), apply(torn, log.writes[j]);
            bool adds = last.at + last.bytes.size() > torn.size();
            apply(all, last);
            apply(alone, last);
            apply(torn, last, last.bytes.size() / 2);
            std::vector<std::pair<const char*, std::string*>> cuts = {{"all", &all}, {"none", &none}, {"alone", &alone}};
            if (adds) cuts.push_back({"torn", &torn});
            for (auto& [how, bytes] : cuts) {
                SCOPED_TRACE("cut after write " + std::to_string(k + 1) + " of " + std::to_string(log.writes.size()) +
                             ", unsynced writes: " + how);
                kvtest::write_file(folder / "cut.cfg", *bytes);
                const auto image = blocks_of(folder / "cut.cfg");
                ASSERT_TRUE(image) << "does not open";
                EXPECT_EQ(judge(*before, *after, *image), "");
            }
        }
    }

    kvtest::TempDir folder;
};

const Record SAMPLE_0 = {1, 256, 0, 256, 0, 512, 1, 1};

std::string camera_without(const std::vector<std::string>& names) {
    std::string blocks = kvtest::camera_blocks(), out;
    for (std::size_t at = 0; at < blocks.size();) {
        std::size_t end = blocks.find('\n', at) + 1;
        std::string line = blocks.substr(at, end - at);
        bool drop = false;
        for (const std::string& n : names) drop = drop || line.find("\"" + n + "\"") != std::string::npos;
        if (!drop) out += line;
        at = end;
    }
    return out;
}

// A save that adds three blocks, the Track table and its record, and the
// cursor store at the end two more blocks; and one that appends a record to
// the Track table, the last block.
TEST_F(PowerCut, DuringASaveEveryBlockIsOldOrNew) {
    const std::string texts[] = {
        kvtest::cfg(camera_without({"Set_exposure", "MPP_mode", "High_gain", "Cursor_x", "Cursor_y"})),
        kvtest::cfg(kvtest::camera_blocks() + kvtest::track({SAMPLE_0}))};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        cut_everywhere(text, "config", {}, "drag 150 370 400 420\nkey 'A'\nkey 'S'\n");
    }
}

TEST_F(PowerCut, DuringACursorStoreEveryBlockIsOldOrNew) {
    cut_everywhere(kvtest::cfg(camera_without({"Cursor_x", "Cursor_y"}) + kvtest::track({SAMPLE_0})), "config",
                   {}, "move 200 300\nkey Esc\n");
}

TEST_F(PowerCut, DuringAStorevalChangeEveryBlockIsOldOrNew) {
    cut_everywhere(kvtest::cfg(kvtest::camera_blocks() + kvtest::track({SAMPLE_0})), "storeval",
                   {"-$", "IMAGE.CFG", "Exposure", "250"});
}

}  // namespace
