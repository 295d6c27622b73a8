// The pages' HTML, style and script, embedded from replay/page.html and replay/compare.html when
// the library is built.
#ifndef TAVRIK_REPLAY_PAGE_TEMPLATE_H
#define TAVRIK_REPLAY_PAGE_TEMPLATE_H

namespace replay {

// Holds the markers %%TAVRIK_TITLE%% and %%TAVRIK_DATA%% once each.
extern const char* const PageTemplate;
// Holds %%TAVRIK_TITLE%%, %%TAVRIK_FRAMES%% and %%TAVRIK_DATA%% once each.
extern const char* const CompareTemplate;

}  // namespace replay

#endif  // TAVRIK_REPLAY_PAGE_TEMPLATE_H
