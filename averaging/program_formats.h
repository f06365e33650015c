// The record formats of the program's dialogue, run description and averages file.
#pragma once

#include "recordio/recordio.h"

namespace averaging {

using recordio::CharacterField;
using recordio::EndOfFormat;
using recordio::ExponentField;
using recordio::FixedField;
using recordio::FormatItem;
using recordio::GroupEnd;
using recordio::GroupStart;
using recordio::IntegerField;
using recordio::ITEM_WIDTH;
using recordio::Literal;
using recordio::NO_RESTART;
using recordio::RecordBreak;
using recordio::ScaleFactor;
using recordio::SuppressNewline;

// An index into a format's items, counted from 0: when variables are left over after the last
// item, the format runs again from there. CONSTANTS_FORMAT restarts at 1 instead, past its integer
// field.
constexpr std::int16_t AT_BEGINNING = 0;

// The three prompts hold text only and take no variables, so they need no restart point.
// SuppressNewline keeps the cursor on the prompt's line for the answer.
inline constexpr FormatItem RUN_DESCRIPTION_PROMPT[] = {
    Literal(" Enter name of input file (______.DT1) : "), SuppressNewline(),
    EndOfFormat(NO_RESTART)};
inline constexpr FormatItem SAMPLE_FILE_PROMPT[] = {
    Literal(" Enter name of input file (______.DT2) : "), SuppressNewline(),
    EndOfFormat(NO_RESTART)};
inline constexpr FormatItem AVERAGES_FILE_PROMPT[] = {
    Literal(" Enter name of output file (______.TAV) : "), SuppressNewline(),
    EndOfFormat(NO_RESTART)};

// Restart point: the field itself.
inline constexpr FormatItem FILE_NAME_FORMAT[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};

// The leading break skips one record before the title, which is then read as 80 fields of one
// character.
inline constexpr FormatItem TITLE_FORMAT[] = {RecordBreak(), CharacterField(1, 80),
                                              EndOfFormat(AT_BEGINNING)};

// Restart point: the group.
inline constexpr FormatItem CONSTANTS_FORMAT[] = {IntegerField(3), GroupStart(6),
                                                  ExponentField(11, 4), GroupEnd(), EndOfFormat(1)};

// Restart point: the group.
inline constexpr FormatItem POSITIONS_FORMAT[] = {GroupStart(7), ExponentField(10, 3), GroupEnd(),
                                                  EndOfFormat(0)};

inline constexpr FormatItem COUNT_LINE_FORMAT[] = {IntegerField(5), Literal(" Y points   Freq "),
                                                   FixedField(5, 3), Literal(" Hz"),
                                                   EndOfFormat(AT_BEGINNING)};

// The titles are spaced by hand so that each starts within its own 12-column field of ROW_FORMAT;
// changing a width there means respacing them here.
inline constexpr FormatItem COLUMN_HEADER_FORMAT[] = {
    Literal(" "), Literal("    Y(mm)     U(mm/s)     V(mm/s)      u`u`"),
    Literal("        v`v`        u`v` (mm.mm/s/s) "), EndOfFormat(NO_RESTART)};

// One field plus five make a row's six values. The scale factor puts one digit before the point:
// 12.34 prints as 1.2340E+01.
inline constexpr FormatItem ROW_FORMAT[] = {Literal(" "), ScaleFactor(1), ExponentField(12, 4),
                                            ExponentField(12, 4, 5), EndOfFormat(AT_BEGINNING)};

}  // namespace averaging
