// Boards as sets of files, and whole runs in this process.
#include "reliability/board_runs.h"

#include <vector>

#include "stampin/stampin.h"
#include "stampout/stampout.h"

namespace reliability {
namespace {

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Files BoardFiles(const sampleboard::BoardSpec& spec,
                 const std::string& data_dir, bool syslog_at_top) {
  const std::string prefix = data_dir.empty() ? "" : data_dir + "/";
  Files files;
  files["CONFIG.SL2"] = Bytes(sampleboard::ConfigFileBytes(spec));
  if (spec.write_nodes) {
    files[prefix + "NODES.SL2"] = Bytes(sampleboard::NodeFileBytes(spec));
  }
  files[prefix + "USER.SL2"] = Bytes(sampleboard::UserFileBytes(spec));
  if (spec.write_alias) {
    files[prefix + "ALIAS.SL2"] = Bytes(sampleboard::AliasFileBytes(spec));
  }
  const std::string syslog =
      Bytes(sampleboard::SysLogFileBytes(spec.syslog_records));
  if (spec.write_syslog) files[prefix + "SYSLOG.DBF"] = syslog;
  if (syslog_at_top && !prefix.empty()) files["syslog.dbf"] = syslog;
  return files;
}

RunOutcome RunInProcess(Program program, platform::FakeHost& host) {
  RunOutcome outcome;
  outcome.exit_code = host.RunUntilExit([program] {
    if (program == Program::kStampIn) {
      stampin::RunStampIn();
    } else {
      stampout::RunStampOut();
    }
  });
  outcome.console = host.Console();
  return outcome;
}

}  // namespace reliability
