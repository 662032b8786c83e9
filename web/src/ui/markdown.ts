// Markdown to safe HTML for read-only views. marked parses; our renderer narrows what it
// may produce (no raw HTML, no images, only web, mail and in-app links), and DOMPurify
// cleans the result once more before it reaches the page.
import DOMPurify from 'dompurify';
import { Marked, type Tokens } from 'marked';

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export type LinkTarget = { kind: 'inside'; href: string } | { kind: 'outside'; href: string } | null;

export function classifyLink(target: string): LinkTarget {
  // Control characters and spaces never belong in a link target.
  // eslint-disable-next-line no-control-regex
  if (/[\s\u0000-\u001f\u007f]/.test(target)) return null;
  if (target.startsWith('/') && !target.startsWith('//') && !target.startsWith('/\\')) {
    return { kind: 'inside', href: target };
  }
  if (/^(https?:\/\/|mailto:)/i.test(target)) return { kind: 'outside', href: target };
  return null;
}

const marked = new Marked({
  gfm: true,
  breaks: false,
  renderer: {
    heading({ tokens, depth }: Tokens.Heading) {
      const level = Math.min(depth + 2, 6);
      return `<h${level}>${this.parser.parseInline(tokens)}</h${level}>\n`;
    },
    html({ text }: Tokens.HTML | Tokens.Tag) {
      return escapeHtml(text);
    },
    image({ text }: Tokens.Image) {
      return escapeHtml(text);
    },
    del({ raw }: Tokens.Del) {
      return escapeHtml(raw);
    },
    checkbox({ checked }: Tokens.Checkbox) {
      return `<span class="task-box${checked ? ' task-done' : ''}" aria-hidden="true"></span> `;
    },
    link({ href, tokens, raw }: Tokens.Link) {
      const label = this.parser.parseInline(tokens);
      // Bare addresses are plain text here; only [label](target) makes a link.
      if (!raw.startsWith('[')) return escapeHtml(raw);
      const target = classifyLink(href);
      if (!target) return label;
      if (target.kind === 'inside') return `<a href="${escapeHtml(target.href)}" data-inside="1">${label}</a>`;
      return `<a href="${escapeHtml(target.href)}" target="_blank" rel="noreferrer noopener">${label}</a>`;
    },
  },
});

// Any attribute value with a scheme must be a web or mail address or an in-app path;
// plain words (target, rel) carry no scheme and pass.
const ALLOWED_VALUES = /^(?:https?:|mailto:|\/(?![/\\])|[^/:]*$)/i;

export function renderMarkdown(text: string): string {
  const html = marked.parse(text.replace(/\r\n/g, '\n'), { async: false }) as string;
  return DOMPurify.sanitize(html, {
    ALLOWED_URI_REGEXP: ALLOWED_VALUES,
    ADD_ATTR: ['target', 'data-inside'],
    FORBID_TAGS: ['img', 'input', 'style', 'form'],
  });
}
