// The criteria entry of Specific Record and Multiple Select: the condition
// text for one field and a typed value, the operator list, the combine list
// and the criteria box in which the value is typed. The dialogue's state
// (expression, code, cancel flag, pending chain, combine choice) is the
// selection state (selection.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace selection {

// The operator list: 29-character items; the first three characters are
// the operator as the criteria box shows it.
struct OperatorItem {
  std::string_view text;
  std::string_view written;  // the operator in the expression
};
inline constexpr std::array<OperatorItem, 6> kOperators = {{
    {" =  Equal To                 ", ".EQ."},
    {" <= Less Than or Equal To    ", ".LE."},
    {" <  Less Than                ", ".LT."},
    {" >  Greater Than             ", ".GT."},
    {" >= Greater Than or Equal To ", ".GE."},
    {" <> Not Equal To             ", ".NE."},
}};

// The combine list: 20-character items; characters 15 to 19 of the chosen
// item, trailing blanks removed, are the join written between conditions.
inline constexpr std::array<std::string_view, 3> kCombineItems = {
    " No More Conditions ", " Combine With .AND. ", " Combine With .OR.  "};

// The operator written in the expression for a 3-character operator as
// shown (" = ", " <=", ...); ".EQ." for anything else.
std::string_view WrittenOperator(std::string_view shown);

// The join of a combine item: ".AND.", ".OR." or, for " No More
// Conditions " and anything else, the empty text.
std::string JoinOf(std::string_view combine_item);

// The condition comparing field `field` (field table number) with the typed
// value by the written operator `op`:
//   character (and any other type): MID$(NAME,1,n)op"V" with V trimmed
//   numeric: STR(NAME,n, d)op[V] with V exactly as typed for .EQ. and
//            .NE.; NAMEopVAL([V]) for the orderings, which compare numbers
//   binary numbers (I, B, Y of later tables): NAMEopVAL([V]) for every op
//   date:    MID$(NAME,1,8)op"CCYYMMDD" of the typed MM/DD/YY
//   logical: IIF(NAME,"T","F")op"T" for Y or T typed, ..."F" for N or F
// n is the length of the compared value; d the field's decimals. A typed
// text holding a double quote goes between apostrophes or brackets instead,
// or, holding all three closing delimiters, is joined from pieces with "+".
std::string ConditionText(int field, std::string_view op, const std::string& value);

// The operator list over columns 48-76, rows 11-16; the chosen item's first
// three characters, or the empty text for Esc.
std::string ChooseOperator();

// The combine list over columns 28-47, rows 18-20; Enter stores the
// highlighted item as the combine choice, Esc leaves it as it was.
void ChooseCombine();

// The criteria entry for field `field` after it was picked in the field
// pick list: operator (Multiple Select only), value, join, compilation.
// True when the whole selection was compiled (it is then the selection
// code); false when the pick list stays open (Esc, or a condition added to
// the pending chain). The screen is as it was on entry afterwards.
bool RunCriteriaEntry(int field);

}  // namespace selection
