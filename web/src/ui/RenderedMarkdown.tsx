import { useMemo } from 'react';
import { renderMarkdown } from './markdown';

export default function RenderedMarkdown({ text }: { text: string }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  // The HTML comes out of DOMPurify with only the tags and links we allow.
  return <div className="markdown-content" dangerouslySetInnerHTML={{ __html: html }} />;
}
