// Reading every record of a data file once, in record order: the pass that
// finds which records can pass a selection. The bytes are those ReadRecord
// gives, read through the block cache the same way; the handle is checked
// once for the whole run, and a record that lies in the block the file used
// last is copied straight out of it, so a run costs little more than the
// reads of its blocks. Kept outside the twenty operations, whose ReadRecord
// serves every other caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// Reads the records from `first` on, one after the other, into `record`
// (deletion flag first) and calls `visit` with each one's number, until
// `visit` returns false or a record cannot be read. `status` is then 0 when
// `visit` ended the run, otherwise ReadRecord's status for the record that
// could not be read (113 past the last one).
void ReadRecordRun(const std::int16_t& handle, std::int16_t& status, const double& first, std::string& record,
                   const std::function<bool(double recno)>& visit);

}  // namespace engine
