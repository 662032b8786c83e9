import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, test } from 'vitest';
import { noteExtensions } from './extensions';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

function load(markdown: string): Editor {
  const editor = new Editor({ extensions: noteExtensions(), content: markdown, contentType: 'markdown' });
  editors.push(editor);
  return editor;
}

describe('notes in Markdown', () => {
  test('bold, a bullet list, a numbered list and a link come back out as they went in', () => {
    const markdown = [
      'Call **Ana** about the *draft*',
      '',
      '- passports',
      '- tickets',
      '',
      '1. book',
      '2. pay',
      '',
      'See [the guide](https://example.com/guide) and [the item](/i/01ABC)',
    ].join('\n');
    const editor = load(markdown);
    const html = editor.getHTML();
    expect(html).toContain('<strong>Ana</strong>');
    expect(html).toMatch(/<ul>.*passports.*tickets.*<\/ul>/);
    expect(html).toMatch(/<ol>.*book.*pay.*<\/ol>/);
    expect(html).toContain('href="https://example.com/guide"');
    expect(html).toContain('rel="noopener noreferrer"');
    expect(html).toContain('target="_blank"');
    const out = editor.getMarkdown();
    expect(out.trim()).toBe(markdown);
    // And again: what the editor writes reads back to the same document.
    expect(load(out).getJSON()).toEqual(editor.getJSON());
  });

  test('text written in the editor is stored as Markdown', () => {
    const editor = load('');
    editor.chain().insertContent('Book').selectAll().toggleBold().run();
    editor.commands.setTextSelection(editor.state.doc.content.size);
    editor.chain().toggleBold().insertContent(' flights').run();
    editor.commands.enter();
    editor.chain().toggleBulletList().insertContent('one').run();
    editor.commands.enter();
    editor.commands.insertContent('two');
    const out = editor.getMarkdown();
    expect(out).toMatch(/^\*\*Book\*\* flights\n\n[-*+] one\n[-*+] two\s*$/);
  });

  test('a stored link with a refused scheme is kept as text, never as a link', () => {
    const editor = load('[click](javascript:alert(1)) and [files](ftp://example.com/x)');
    const html = editor.getHTML();
    expect(html).not.toContain('javascript:');
    expect(html).not.toContain('<a');
    expect(editor.state.doc.textContent).toContain('click');
  });

  test('raw HTML in a stored note yields only the document model: no script, handler or unsafe link', () => {
    const editor = load(
      'Before <script>alert(1)</script> <img src="x" onerror="alert(2)"> <a href="javascript:alert(3)">bad</a> after',
    );
    const html = editor.getHTML();
    for (const fragment of ['<script', 'onerror', '<img', 'javascript:', 'alert(3)']) {
      expect(html).not.toContain(fragment);
    }
    expect(editor.state.doc.textContent).toContain('Before');
    expect(editor.state.doc.textContent).toContain('after');
  });

  test('underline is not part of the document', () => {
    const editor = load('plain');
    expect(editor.schema.marks.underline).toBeUndefined();
    expect(Object.keys(editor.schema.marks).sort()).toEqual(['bold', 'code', 'italic', 'link', 'strike']);
  });
});
