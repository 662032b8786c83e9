// A note shown read-only through the same document model the editor writes.
import { EditorContent, useEditor } from '@tiptap/react';
import type { MouseEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { openExternal } from '../platform/adapter';
import { noteExtensions } from './extensions';
import { isInAppPath } from './linkAddress';
import './notes.css';

export function RichTextContent({ content }: { content: string }) {
  const navigate = useNavigate();
  const editor = useEditor(
    {
      extensions: noteExtensions(),
      content,
      contentType: 'markdown',
      editable: false,
      editorProps: { attributes: { class: 'rich-text-document' } },
    },
    [content],
  );

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as HTMLElement).closest('a');
    if (!link || event.defaultPrevented || event.button !== 0) return;
    event.preventDefault();
    const href = link.getAttribute('href') ?? '';
    if (isInAppPath(href)) {
      navigate(href);
      return;
    }
    // Outside links leave the app: on the desktop through the system's browser.
    void openExternal(href).catch(() => {});
  };

  return (
    <div className="markdown rich-text-read" onClick={onClick}>
      <EditorContent editor={editor} />
    </div>
  );
}

export default RichTextContent;
