// Prints the text pdf.js extracts from every page of a PDF, one line per line it reports, as a
// viewer's copy and paste or search would see it.
//   node pdfjs_text.mjs PDFJS_DIR FILE.pdf
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [pdfjsDir, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(`${pdfjsDir}/legacy/build/pdf.mjs`).href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 0 })
  .promise;
let out = "";
for (let p = 1; p <= doc.numPages; ++p) {
  const content = await (await doc.getPage(p)).getTextContent();
  for (const item of content.items) {
    out += item.str;
    if (item.hasEOL) out += "\n";
  }
  out += "\n";
}
process.stdout.write(out);
