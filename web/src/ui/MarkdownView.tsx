import { lazy, Suspense, type MouseEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { openExternal } from '../platform/adapter';

// The renderer (marked and DOMPurify) loads on demand: no page needs it at first paint.
const RenderedMarkdown = lazy(() => import('./RenderedMarkdown'));

export function MarkdownView({ text, className }: { text: string | null | undefined; className?: string }) {
  const navigate = useNavigate();
  const classes = className ? `markdown ${className}` : 'markdown';

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as HTMLElement).closest('a');
    if (!link || event.defaultPrevented || event.button !== 0) return;
    const href = link.getAttribute('href') ?? '';
    event.preventDefault();
    if (link.dataset.inside) {
      navigate(href);
      return;
    }
    // Outside links leave the app: on the desktop through the system's browser.
    void openExternal(href).catch(() => {});
  };

  return (
    <div className={classes} onClick={onClick}>
      <Suspense fallback={<p className="markdown-plain">{text ?? ''}</p>}>
        <RenderedMarkdown text={text ?? ''} />
      </Suspense>
    </div>
  );
}
