// The engine's status codes as named constants. 1..80 are the operating
// system's own error numbers (only those the engine produces itself are
// named here); 100..149 are the engine's own. ErrorText gives their texts.
#pragma once

#include <cstdint>

namespace engine {

constexpr std::int16_t kOk = 0;

// Operating-system error numbers.
constexpr std::int16_t kFileNotFound = 2;
constexpr std::int16_t kPathNotFound = 3;
constexpr std::int16_t kTooManyOpenFiles = 4;
constexpr std::int16_t kAccessDenied = 5;
constexpr std::int16_t kInvalidDrive = 15;
constexpr std::int16_t kWriteProtected = 19;  // first of the critical device errors 19..31
constexpr std::int16_t kWriteFault = 29;
constexpr std::int16_t kReadFault = 30;
constexpr std::int16_t kGeneralFailure = 31;
constexpr std::int16_t kSharingViolation = 32;  // another program holds the file's lock
constexpr std::int16_t kFileExists = 80;

// The engine's own codes.
constexpr std::int16_t kTooManySegments = 100;
constexpr std::int16_t kPoolDepleted = 101;
constexpr std::int16_t kBadFileName = 102;
constexpr std::int16_t kBadFileType = 103;
constexpr std::int16_t kBadHandle = 104;
constexpr std::int16_t kBadFileState = 105;
constexpr std::int16_t kBadFieldName = 106;
constexpr std::int16_t kNoFieldsDefined = 107;
constexpr std::int16_t kTooManyFields = 108;
constexpr std::int16_t kFieldNameUsed = 109;
constexpr std::int16_t kBadFieldLength = 110;
constexpr std::int16_t kTooManyDecimals = 111;
constexpr std::int16_t kRecordTooLong = 112;
constexpr std::int16_t kBadRecordNumber = 113;
constexpr std::int16_t kBadRecordLength = 114;
constexpr std::int16_t kNotDbf = 115;
constexpr std::int16_t kBadFieldNumber = 116;
constexpr std::int16_t kBadMode = 117;
constexpr std::int16_t kBadBuffer = 118;
constexpr std::int16_t kFieldNotFound = 119;
constexpr std::int16_t kNotNdx = 120;
constexpr std::int16_t kKeyExpressionTooLong = 121;
constexpr std::int16_t kKeyNotFound = 122;
constexpr std::int16_t kEndOfIndex = 123;
constexpr std::int16_t kDuplicateKey = 124;
constexpr std::int16_t kBadKeyLength = 125;
constexpr std::int16_t kNoMemory = 126;
constexpr std::int16_t kPoolDamaged = 127;
constexpr std::int16_t kPoolDefined = 128;
constexpr std::int16_t kStackOverflow = 129;
constexpr std::int16_t kStackUnderflow = 130;
constexpr std::int16_t kEndOfExpression = 131;
constexpr std::int16_t kMissingQuote = 132;
constexpr std::int16_t kBadFieldOrFunction = 133;
constexpr std::int16_t kBadOperator = 134;
constexpr std::int16_t kMissingLeftParen = 135;
constexpr std::int16_t kMissingRightParen = 136;
constexpr std::int16_t kTypeMismatch = 137;
constexpr std::int16_t kMissingArgument = 138;
constexpr std::int16_t kBadCode = 139;
constexpr std::int16_t kBadStringArgument = 140;
constexpr std::int16_t kDivideOverflow = 141;
constexpr std::int16_t kIllegalFunction = 142;
constexpr std::int16_t kStringSpace = 143;  // 143..146 share this text
constexpr std::int16_t kStringSpaceOrNull = 147;
constexpr std::int16_t kBadDate = 148;
constexpr std::int16_t kBadDateFormat = 149;

}  // namespace engine
