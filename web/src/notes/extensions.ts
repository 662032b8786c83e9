// The one document model of notes, shared by the editor and the read-only view:
// paragraphs, two heading levels, marks, lists, quotes, code, rules, breaks and links,
// read from and written to Markdown.
import type { Extensions } from '@tiptap/core';
import { HardBreak } from '@tiptap/extension-hard-break';
import { Link } from '@tiptap/extension-link';
import { Markdown } from '@tiptap/markdown';
import StarterKit from '@tiptap/starter-kit';
import { isAllowedLinkAddress } from './linkAddress';

export function noteExtensions(): Extensions {
  return [
    StarterKit.configure({
      heading: { levels: [2, 3] },
      underline: false,
      link: false,
      hardBreak: false,
    }),
    // Cmd/Ctrl+Enter belongs to the dialog around the editor (it saves); Shift+Enter breaks the line.
    HardBreak.extend({
      addKeyboardShortcuts() {
        return { 'Shift-Enter': () => this.editor.commands.setHardBreak() };
      },
    }),
    Link.extend({
      // A stored link whose target the link box would refuse is read as its plain text.
      parseMarkdown: (token, helpers) => {
        const children = helpers.parseInline(token.tokens || []);
        const href = typeof token.href === 'string' ? token.href : '';
        return isAllowedLinkAddress(href)
          ? helpers.applyMark('link', children, { href, title: token.title || null })
          : children;
      },
    }).configure({
      openOnClick: false,
      autolink: false,
      linkOnPaste: false,
      HTMLAttributes: { rel: 'noopener noreferrer', target: '_blank' },
      isAllowedUri: (url) => isAllowedLinkAddress(url),
    }),
    Markdown,
  ];
}
