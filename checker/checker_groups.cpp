// The views over many files at once: which HWIDs turn up more than once and why, and which HWIDs each
// customer has had.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "checked_file.h"
#include "machines.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;

// Builds one Sender per file, in the same order, and keys each by CustomerOf(name, email).
// SpreadOf reads these to count customers and computers.
std::vector<Sender> SendersOf(const std::vector<Sighting>& files) {
  std::vector<Sender> senders;
  senders.reserve(files.size());
  for (const Sighting& s : files) senders.push_back({s.computer, CustomerOf(s.name, s.email), s.created});
  return senders;
}

// The one customer that the exports of a report's PC name; empty when none or several do.
std::string PairedCustomer(const Sighting& report, const std::vector<Sighting>& sameHwid) {
  std::string customer;
  for (const Sighting& s : sameHwid) {
    if (s.kind != ReceivedKind::kExport) continue;
    // A computer missing on either side counts as a match. Only an export that names a different
    // computer from the report's is passed over.
    if (!report.computer.empty() && !s.computer.empty() && !SameComputer(report.computer, s.computer)) continue;
    const std::string key = CustomerOf(s.name, s.email);
    if (key.empty()) continue;
    // A second, different key makes the match ambiguous, so nothing is paired. Exports naming "a"
    // and "a" give "a", while "a" then "b" give empty.
    if (!customer.empty() && customer != key) return {};
    customer = key;
  }
  return customer;
}

// "Name <address>", either part left out where the customer gave none.
void AppendContact(std::string& out, std::string_view name, std::string_view email) {
  AppendShownText(out, name);
  if (email.empty()) return;
  // The space goes in only after a name: ("Ann", "a@x") gives "Ann <a@x>", and ("", "a@x") gives
  // "<a@x>".
  out += name.empty() ? "<" : " <";
  AppendShownText(out, email);
  out += ">";
}

// Writes one line per file, indented by two spaces: path, contact, computer and then the Created
// value, each left out when empty.
void AppendFileLine(std::string& out, const Sighting& s) {
  out += "  ";
  AppendShownText(out, s.path);
  if (!s.name.empty() || !s.email.empty()) {
    out += "  ";
    AppendContact(out, s.name, s.email);
  }
  if (!s.computer.empty()) {
    out += "  computer ";
    AppendShownText(out, s.computer);
  }
  if (!s.created.empty()) out += "  " + s.created;
  out += "\n";
}

// Writes every field even when empty. ordered_json keeps the keys in the order written here.
Json FileJson(const Sighting& s) {
  return {{"path", s.path},
          {"name", s.name},
          {"email", s.email},
          {"product", s.product},
          {"created", s.created},
          {"computer", s.computer},
          {"kind", ReceivedKindName(s.kind)}};
}

}  // namespace

// Walks the HWIDs in the map's key order and skips any HWID with only one file. A shared HWID
// comes first, then one copied to several computers; one PC sending again is shown only when all
// is set. Output is text lines or one JSON object per line.
std::string DuplicatesReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output, bool all) {
  std::string report;
  std::size_t groups = 0;
  for (const auto& [hwid, files] : byHwid) {
    if (files.size() < 2) continue;
    const HwidSpread spread = SpreadOf(SendersOf(files));
    std::string_view kind;
    std::string meaning = CloneReason(spread);
    if (spread.Shared()) {
      kind = "customers";
    } else if (spread.Copied()) {
      kind = "computers";
      meaning += "; each copy needs its own identity (sysprep /generalize before cloning), then a new export";
    } else {
      // One PC: the desk needs to know only when it asks for everything.
      if (!all) continue;
      kind = "resent";
      meaning = "one computer, sent " + std::to_string(files.size()) + " times";
    }
    ++groups;
    // A group whose files name no computer still counts as one computer, so an empty
    // spread.computers gives 1.
    const std::size_t computers = std::max<std::size_t>(spread.computers.size(), 1);
    if (output == GroupOutput::kJson) {
      Json list = Json::array();
      for (const Sighting& s : files) list.push_back(FileJson(s));
      report += DumpedJson(Json{{"hwid", hwid},
                                {"customers", spread.customers.size()},
                                {"files", list},
                                {"case", kind},
                                {"computers", computers}}) +
                "\n";
    } else {
      // Writes a heading such as "H: 3 files, <meaning>", then one line per file.
      report.append(hwid).append(": ").append(std::to_string(files.size())).append(" files, ").append(meaning);
      report += "\n";
      for (const Sighting& s : files) AppendFileLine(report, s);
    }
  }
  // JSON output stays empty when no group qualifies; text output gets a sentence that depends on
  // all.
  if (groups == 0 && output == GroupOutput::kText) {
    report = all ? "no HWID appears in more than one file\n" : "no HWID appears under two computers or customers\n";
  }
  return report;
}

std::string CustomersReport(const std::map<std::string, std::vector<Sighting>>& byHwid, GroupOutput output) {
  // Customer key -> their files, each with its HWID. A report names no customer: it joins the customer
  // of its PC's export, where one export of the same HWID on the same or an unknown computer names one.
  std::map<std::string, std::vector<std::pair<const std::string*, const Sighting*>>> byCustomer;
  // Entries point into byHwid's own keys and vectors. Nothing is copied, and the pointers are
  // valid for as long as this call runs.
  for (const auto& [hwid, files] : byHwid) {
    for (const Sighting& s : files) {
      std::string key = CustomerOf(s.name, s.email);
      // Only a report without its own contact is paired. Files left without a key gather under "",
      // which std::map sorts first.
      if (key.empty() && s.kind == ReceivedKind::kReport) key = PairedCustomer(s, files);
      byCustomer[key].emplace_back(&hwid, &s);
    }
  }
  std::string report;
  for (auto& [key, files] : byCustomer) {
    // Oldest first; files without a Created line (reports, pasted HWIDs) after those with one.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      const std::string& x = a.second->created;
      const std::string& y = b.second->created;
      // Two empty values are equivalent, so stable_sort keeps their gathering order. Non-empty
      // values compare as text, so "", "b", "a" become "a", "b", "".
      return !x.empty() && (y.empty() || x < y);
    });
    std::vector<std::string> names;
    std::string email;
    std::vector<const std::string*> hwids;
    for (const auto& [fileHwid, s] : files) {
      // Names are kept distinct, in the order they first appear after sorting.
      if (!s->name.empty() && std::find(names.begin(), names.end(), s->name) == names.end()) names.push_back(s->name);
      // The email comes from the first file, in sorted order, that has one.
      if (email.empty()) email = s->email;
      const std::string& hwid = *fileHwid;
      // HWIDs are compared by value and kept in the order they first appear, so the HWID with the
      // oldest file comes first.
      if (std::none_of(hwids.begin(), hwids.end(), [&hwid](const std::string* h) { return *h == hwid; })) {
        hwids.push_back(fileHwid);
      }
    }
    if (output == GroupOutput::kJson) {
      Json list = Json::array();
      for (const std::string* hwid : hwids) {
        Json hwidFiles = Json::array();
        for (const auto& [h, s] : files) {
          if (*h == *hwid) hwidFiles.push_back(FileJson(*s));
        }
        list.push_back({{"hwid", *hwid}, {"files", hwidFiles}});
      }
      // The customer key itself is not written, only the email and names; continue skips the text
      // form.
      report += DumpedJson(Json{{"email", email}, {"names", names}, {"hwids", list}}) + "\n";
      continue;
    }
    if (key.empty()) {
      report += "without a name or e-mail address";
    } else {
      std::string joined;
      // Names are joined with " / ", so "Ann" and "Ann B" give "Ann / Ann B".
      for (const std::string& name : names) joined += (joined.empty() ? "" : " / ") + name;
      AppendContact(report, joined, email);
    }
    report += ": " + std::to_string(hwids.size()) + (hwids.size() == 1 ? " HWID" : " HWIDs") + "\n";
    for (const std::string* hwid : hwids) {
      report += "  " + *hwid + "\n";
      // The files are scanned again for each HWID. The two spaces here add to AppendFileLine's own
      // two.
      for (const auto& [h, s] : files) {
        if (*h == *hwid) {
          report += "  ";
          AppendFileLine(report, *s);
        }
      }
    }
  }
  return report;
}
