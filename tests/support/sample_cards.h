// Address cards and exports as phones and mail programs write them, small
// enough to read: the readers' tests check them field by field, and the
// peers' tests read the same bytes.
#pragma once

#include <string>

namespace testing_support {

// An iPhone's card: groups, three telephones (a fax first), two e-mail
// addresses, a home and a work address with their country, and the
// anniversary as a labelled date.
inline const std::string AppleCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\n"
    "N:Öberg;Åke;;;Jr.\r\n"
    "FN:Åke Öberg\\, Jr.\r\n"
    "ORG:Fjällräven AB;Sales;\r\n"
    "TITLE:Area manager\r\n"
    "item1.EMAIL;type=INTERNET;type=HOME;type=pref:ake@example.se\r\n"
    "EMAIL;type=INTERNET;type=WORK:ake.oberg@fjallraven.example\r\n"
    "TEL;type=WORK;type=FAX:+46 8 555 0100\r\n"
    "TEL;type=CELL;type=VOICE:+46 70 555 0199\r\n"
    "TEL;type=HOME;type=VOICE:+46 8 555 0142\r\n"
    "item2.ADR;type=WORK:;;Storgatan 1;Örnsköldsvik;;891 33;Sweden\r\n"
    "item2.X-ABLabel:_$!<Work>!$_\r\n"
    "ADR;type=HOME;type=pref:;;Lillgatan 4;Stockholm;;111 22;Sweden\r\n"
    "URL;type=pref:https://example.se/ake\r\n"
    "BDAY:1961-05-14\r\n"
    "item3.X-ABDATE;type=pref:1988-06-18\r\n"
    "item3.X-ABLabel:_$!<Anniversary>!$_\r\n"
    "item4.X-ABDATE:2010-03-01\r\n"
    "item4.X-ABLabel:Moved in\r\n"
    "END:VCARD\r\n";

// Outlook's vCard 2.1: 8-bit values in Windows-1252 (0xFC ü, 0xDF ß, 0x80
// €), quoted-printable with a soft break before a line that begins with a
// blank, and the types bare.
inline const std::string OutlookCard =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;LANGUAGE=de;CHARSET=Windows-1252:M\xFCller;J\xFCrgen\r\n"
    "FN;CHARSET=Windows-1252:J\xFCrgen M\xFCller\r\n"
    "ORG;CHARSET=Windows-1252:B\xE4"
    "ckerei M\xFCller\r\n"
    "TEL;WORK;VOICE:+49 30 1234567\r\n"
    "TEL;HOME;FAX:+49 30 7654320\r\n"
    "TEL;HOME;VOICE:+49 30 7654321\r\n"
    "ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=Windows-1252:;;Hauptstra=DFe 5;Berlin;;10115;"
    "Deutschland\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=Windows-1252:Preis 5 =80 pro St=FCck, and=\r\n"
    " more\r\n"
    "EMAIL;PREF;INTERNET:juergen@example.de\r\n"
    "REV:20240101T120000Z\r\n"
    "END:VCARD\r\n";

// vCard 4.0 with telephones as tel: URIs, the preferred one last.
inline const std::string Version4Card =
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:Zdeněk Dvořák\r\n"
    "N:Dvořák;Zdeněk;;;\r\n"
    "TEL;VALUE=uri;TYPE=\"work,fax\":tel:+420-2-5555-0100\r\n"
    "TEL;VALUE=uri;TYPE=home:tel:+420-2-5555-0142\r\n"
    "TEL;VALUE=uri;PREF=1;TYPE=\"cell,voice\":tel:+420-777-555-019\r\n"
    "EMAIL;TYPE=work:zdenek@example.cz\r\n"
    "ANNIVERSARY:19900811\r\n"
    "BDAY:--0412\r\n"
    "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\n"
    "END:VCARD\r\n";

// Thunderbird's export, cut to the columns that matter: one contact with a
// mobile number only, one with a work telephone and a work address only,
// one with a fax beside the home telephone.
inline const std::string ThunderbirdCsv =
    "First Name,Last Name,Display Name,Primary Email,Work Phone,Home Phone,Fax Number,"
    "Mobile Number,Home Address,Home City,Home ZipCode,Home Country,Work Address,Work City,"
    "Work ZipCode,Work Country,Organization,Birth Year,Birth Month,Birth Day,Notes\r\n"
    "Ann,Lee,Ann Lee,ann@example.org,,,,07700 900123,,,,,,,,,,1985,3,7,\r\n"
    "Bob,Hart,Bob Hart,,0113 496 0000,,,,,,,,2 Park Row,Leeds,LS1 5AB,UK,Hart & Co,,,,\r\n"
    "Cy,Moss,,,,01632 960111,01632 960999,,5 Low Lane,York,YO1 7HH,,,,,,,,,,hi\r\n";

// Outlook's export in a German locale: semicolons, and dates M/D/YYYY.
inline const std::string OutlookCsv =
    "First Name;Last Name;Company;Business Street;Business City;Business Postal Code;"
    "Business Country/Region;Home Street;Home City;Home Postal Code;Business Phone;Home Phone;"
    "Mobile Phone;Business Fax;E-mail Address;Birthday;Anniversary;Notes\r\n"
    "Dora;Klein;;Ring 3;Bonn;53111;Deutschland;;;;;;0170 5550123;0228 5550100;"
    "dora@example.de;4/12/1985;0/0/00;\r\n";

// Google's export: an organisation without a name, two numbers in one
// column, types in columns of their own, the anniversary as an event.
inline const std::string GoogleCsv =
    "Name,Given Name,Family Name,Organization 1 - Name,E-mail 1 - Type,E-mail 1 - Value,"
    "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Address 1 - Type,"
    "Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - Postal Code,"
    "Address 1 - Country,Event 1 - Type,Event 1 - Value,Birthday\r\n"
    ",,,Acme Ltd,,,Work,0113 496 0000 ::: 0113 496 0001,,,,,,,,,,,\r\n"
    "Eve Stone,Eve,Stone,,* Home,eve@example.com,Work Fax,0113 496 0500,Mobile,07700 900456,"
    "Home,\"9 Hill Rd\nLeeds LS6 2AA\nUK\",9 Hill Rd,Leeds,LS6 2AA,UK,Anniversary,2001-09-15,"
    "1975-01-30\r\n";

}  // namespace testing_support
