#!/usr/bin/env node
// node check_page.js [--screenshot FILE.png] PAGE...
//
// Opens each page (a file or a URL) in headless Chromium and fails, with one line per fault, on
// any page error, console error or request beyond the page's own file.  Exit status 0 when every
// page opened cleanly, 1 otherwise, 2 for a bad command line.
"use strict";
const { launch, openPage } = require("./lib.js");

async function main(argv) {
  let shot = null;
  const pages = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--screenshot" && i + 1 < argv.length) shot = argv[++i];
    else if (argv[i].startsWith("-")) { console.log("usage: check_page.js [--screenshot FILE.png] PAGE..."); return 2; }
    else pages.push(argv[i]);
  }
  if (pages.length === 0) { console.log("usage: check_page.js [--screenshot FILE.png] PAGE..."); return 2; }
  const b = await launch();
  let faults = 0;
  try {
    for (const target of pages) {
      const { page, errors } = await openPage(b.browser, target);
      // Let scripts that run after the load event raise their errors too.
      await new Promise(resolve => setTimeout(resolve, 200));
      if (shot && target === pages[0]) await page.screenshot({ path: shot });
      for (const e of errors()) { console.log(target + ": " + e); faults++; }
      await page.close();
    }
  } finally {
    await b.close();
  }
  console.log(pages.length + " pages, " + faults + " faults");
  return faults ? 1 : 0;
}

main(process.argv.slice(2)).then(code => process.exit(code), e => { console.log(String(e.stack || e)); process.exit(1); });
