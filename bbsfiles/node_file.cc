// NODES.SL2: opened from the data directory or the board's directory,
// completed with zero records, and read record by record.
#include "bbsfiles/node_file.h"

#include <cstring>

#include "bbsfiles/config.h"

namespace bbsfiles {
namespace {

sharedio::SharedFile g_node_file;
bool g_node_file_open = false;
uint8_t g_node_record[kNodeRecordSize] = {};

int32_t RecordPosition(int16_t n) {
  return static_cast<int32_t>(n) * static_cast<int32_t>(kNodeRecordSize);
}

// Whole records in the open file, counted in full.
uint32_t WholeRecords() {
  return sharedio::SizeOrDie(g_node_file) /
         static_cast<uint32_t>(kNodeRecordSize);
}

}  // namespace

void InitNodeFile() {
  g_node_file_open = false;
  std::memset(g_node_record, 0, sizeof g_node_record);
}

bool OpenNodeFile() {
  platform::Text<79> path = DataPath();
  path.Append("NODES.SL2");
  const platform::IoResult data_code =
      sharedio::OpenSharedFile(g_node_file, path.c_str());
  if (data_code != platform::kOk) {
    const platform::Text<79> data_file = path;
    path = BbsDir();
    path.Append("NODES.SL2");
    const platform::IoResult board_code =
        sharedio::OpenSharedFile(g_node_file, path.c_str());
    if (board_code != platform::kOk) {
      // Both places looked at, for the diagnostics.
      platform::Host& host = platform::CurrentHost();
      host.ExplainFailure(data_file.c_str(), data_code, nullptr);
      if (path.view() != data_file.view()) {
        host.ExplainFailure(path.c_str(), board_code, nullptr);
      }
      return false;
    }
  }
  g_node_file_open = true;

  // Every node from 0 to NodeCount needs its record; a short file gets
  // zero records from its last whole record on, which also replaces a
  // partial record at the end. The whole count is compared, not its 16
  // bits: a file of 32,768 records or more already holds every record a
  // 16-bit NodeCount can name, and is never written.
  const uint32_t count = WholeRecords();
  const int16_t node_count = NodeCount();
  if (node_count >= 0 && count <= static_cast<uint32_t>(node_count)) {
    std::memset(g_node_record, 0, sizeof g_node_record);
    for (int32_t n = static_cast<int32_t>(count); n <= node_count; ++n) {
      WriteNodeRecord(g_node_record, static_cast<int16_t>(n));
    }
  }
  ReadNodeRecord(g_node_record, NodeNumber());
  return true;
}

void CloseNodeFile() {
  if (!g_node_file_open) return;
  sharedio::CloseSharedFile(g_node_file);
  g_node_file_open = false;
}

bool NodeFileOpen() { return g_node_file_open; }
sharedio::SharedFile& NodeFile() { return g_node_file; }

int16_t NodeRecordCount() {
  // The count is kept in 16 bits, as the board's own tools keep it.
  return static_cast<int16_t>(
      static_cast<uint16_t>(WholeRecords() & 0xFFFFu));
}

void ReadNodeRecord(uint8_t* buffer, int16_t n) {
  sharedio::ReadAt(g_node_file, buffer, RecordPosition(n),
                   static_cast<uint16_t>(kNodeRecordSize));
}

void WriteNodeRecord(const uint8_t* buffer, int16_t n) {
  sharedio::WriteAt(g_node_file, buffer, RecordPosition(n),
                    static_cast<uint16_t>(kNodeRecordSize));
}

uint8_t* NodeRecord() { return g_node_record; }

}  // namespace bbsfiles
