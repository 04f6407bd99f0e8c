// The commands that change the table from the main screen: the record form
// for adding and modifying, deleting, tagging and untagging.
#pragma once

namespace velt {

enum class EditMode { New, Modify };

void EditRecord(EditMode mode);
void DeleteCurrentRecord();
void DeleteTaggedRecords();
void DeleteAllRecords();
void TagCurrentRecord();
void UntagCurrentRecord();
void TagAllRecords();
void UntagAllRecords();

}  // namespace velt
