// Reads a PDF with pdf.js and prints its structure tree as pdf.js gives it
// (page.getStructTree()), one element per line indented by depth, with the text of its marked
// content from the page's text content, and the link annotations. Usage:
//   node structure_check.mjs FILE.pdf
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const pdfjs = await import(require.resolve("pdfjs-dist/legacy/build/pdf.mjs"));
void require;

const warnings = [];
const doc = await pdfjs.getDocument({
  data: new Uint8Array(readFileSync(process.argv[2])),
  verbosity: pdfjs.VerbosityLevel.WARNINGS,
  useSystemFonts: false,
}).promise;
const out = [];
for (let p = 1; p <= doc.numPages; p++) {
  const page = await doc.getPage(p);
  const content = await page.getTextContent({ includeMarkedContent: true });
  const text = new Map();
  let open = null;
  for (const item of content.items) {
    if (item.type === "beginMarkedContentProps" && item.id) open = item.id;
    else if (item.type === "endMarkedContent") open = null;
    else if (item.str !== undefined && open) text.set(open, (text.get(open) ?? "") + item.str);
  }
  const tree = await page.getStructTree();
  const walk = (node, depth) => {
    if (node.type === "content") {
      out.push(`${"  ".repeat(depth)}"${text.get(node.id) ?? ""}"`);
      return;
    }
    if (node.type === "annotation") {
      out.push(`${"  ".repeat(depth)}annotation`);
      return;
    }
    out.push(`${"  ".repeat(depth)}${node.role}${node.alt ? ` alt="${node.alt}"` : ""}`);
    for (const child of node.children ?? []) walk(child, depth + 1);
  };
  out.push(`page ${p}`);
  if (tree) walk(tree, 0);
  for (const a of await page.getAnnotations()) out.push(`link ${a.subtype} ${a.url ?? ""}`);
}
console.log(out.join("\n"));
