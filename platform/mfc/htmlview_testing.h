// What tests read of an HTML view: the navigations that passed
// OnBeforeNavigate2 and the pages and images that arrived.
#pragma once

#include <string>
#include <vector>

class CHtmlView;

namespace platform::testing {

struct HtmlViewRecord {
  std::vector<std::string> navigations;  // GBK addresses, in order
  std::string location;                  // the shown page's address
  int pagesShown = 0;                    // documents laid out (blank ones included)
  int imagesArrived = 0;                 // image answers handled, failed ones included
  int pending = 0;                       // downloads asked for and not handled yet
  int documentHeight = 0;
  int scrollY = 0;

  bool pendingDone() const { return pending == 0; }
};
HtmlViewRecord HtmlViewState(const CHtmlView* view);

}  // namespace platform::testing
