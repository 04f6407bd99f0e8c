// The question that comes before every save of the database.
#pragma once

namespace velt {

// " Backup Database ? [Y/N] " until Y or N; Y saves.
void AskBackup();

}  // namespace velt
