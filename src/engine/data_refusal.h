// Why a data file is refused: after OpenData has failed with 115, the file's
// header is read again, apart from any open slot, and the first limit it
// breaks is put into words for the user ("282 fields, at most 128", "field
// AREA has type F", "not a dBASE III file (version byte 0x30)"). The engine
// keeps refusing such files; this only names the reason. The file is only
// read.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Reads the data file `name` (file-name rule, default extension ".DBF")
// through the engine's file system. Returns 0 with `why` set to the first
// limit of the dBASE III (or dBASE II) layout the header breaks, 115 with
// `why` empty when it breaks none, or the operating system's status when
// the file cannot be read.
std::int16_t DescribeDataRefusal(const std::string& name, std::string& why);

// Why OpenData of `name` failed with `status`, in words for the user: the
// limit the header breaks for 115, otherwise the status and its message
// ("5 Access denied").
std::string DataOpenProblem(const std::string& name, std::int16_t status);

}  // namespace engine
