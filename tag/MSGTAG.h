// Message numbers of the tag area, texts in msg/tag.po.
// The tag language: reading a tag file and its tags.
#pragma once

#include "runtime/KXTypes.h"

// The file cannot be opened.
inline constexpr KXINT kFileNotOpened = 13001;
// A line of the tag file cannot be read.
inline constexpr KXINT kLineNotRead = 13003;
// The end of the tag file is reached.
inline constexpr KXINT kEndOfTagFile = 13004;
// A relation's source or target type has no tag keyword.
inline constexpr KXINT kRelationTypeNoKeyword = 13105;
// The import log file cannot be opened for appending.
inline constexpr KXINT kLogNotOpened = 13201;
// The tagset has no ACTION tag.
inline constexpr KXINT kNoActionTag = 13216;
// The tag name is not known.
inline constexpr KXINT kUnknownTagName = 13217;
// The ACTION tag has none of OBJTYPE, OBJINST, RELATION.
inline constexpr KXINT kActionWithoutKind = 13218;
// A tag parameter is nested more than one level deep.
inline constexpr KXINT kParameterTooDeep = 13221;
// A tag parameter lacks its "(" or its value is not closed.
inline constexpr KXINT kParameterNotClosed = 13222;
// A required tag parameter is missing.
inline constexpr KXINT kParameterMissing = 13233;
// The tag file has no ACTION tag.
inline constexpr KXINT kFileNoActionTag = 13239;
// The tag file is not valid UTF-8 at a line.
inline constexpr KXINT kNotUtf8 = 13240;
// A parameter's value is no number within 32 bits.
inline constexpr KXINT kNumberNot32Bits = 13241;
// A line of the tag file, with what is wrong with it.
inline constexpr KXINT kLineOfTagFile = 13242;
// A parameter's value is no code that can be stored for it.
inline constexpr KXINT kNoStorableCode = 13248;
// The tag file holds a NUL byte.
inline constexpr KXINT kNulByte = 13250;
// The export's header but not its closing lines.
inline constexpr KXINT kExportNotComplete = 13251;
// A tag stands before the first ACTION tag.
inline constexpr KXINT kTagBeforeAction = 13258;
// A tag cannot stand in the tagset of its ACTION tag.
inline constexpr KXINT kTagOutsideTagset = 13259;
// The tagset has that tag already.
inline constexpr KXINT kTagRepeatedInTagset = 13271;
// A ")" closes no value or list.
inline constexpr KXINT kCloseWithoutOpen = 13272;
// A parameter the tag does not take: may belong to another tag.
inline constexpr KXINT kParameterOfOtherTag = 13274;
// A value's unquoted parentheses read as a list of sub-parameters (token:
// the parameter).
inline constexpr KXINT kValueReadAsList = 13275;
// A continuation line of a comment that reads as tag parameters (tokens:
// the first parameter, the comment's line).
inline constexpr KXINT kParameterInComment = 13276;
// A commit checkpoint whose number is not above the one before it
// (tokens: its number, the number before it, that one's line).
inline constexpr KXINT kCheckpointNotRising = 13277;
// A restart number that two commit checkpoints have (tokens: the number,
// their lines).
inline constexpr KXINT kRestartTwice = 13280;
// A restart number between two commit checkpoints (tokens: the number, the checkpoint below it, the
// one above it).
inline constexpr KXINT kRestartBetween = 13281;
// A restart number before the first checkpoint (tokens: the number, the first checkpoint).
inline constexpr KXINT kRestartBeforeFirst = 13282;
// A restart number beyond the last checkpoint (tokens: the number, the last checkpoint).
inline constexpr KXINT kRestartBeyondLast = 13283;
// A restart number in a file without checkpoints.
inline constexpr KXINT kRestartNoCheckpoint = 13284;

// The export's failures that the shared key table raises when it forms a
// key (texts in msg/export.po, with the export's other numbers).
// A table that belongs to no database.
inline constexpr KXINT kTableWithoutDatabase = 13110;
// A column that belongs to no table.
inline constexpr KXINT kColumnWithoutTable = 13111;
