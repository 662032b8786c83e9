import type { ReactNode } from 'react';

export function PageBar({
  path,
  label,
  meta,
  actions,
  mark,
  filters,
}: {
  path: string;
  label?: ReactNode;
  meta?: ReactNode;
  actions?: ReactNode;
  mark?: ReactNode;
  filters?: ReactNode;
}) {
  return (
    <header className="page-bar">
      <div className="page-bar-line">
        {mark !== undefined && <span className="page-bar-mark">{mark}</span>}
        <h1 className="page-bar-path">
          <span className="page-bar-root">~/orvane/</span>
          <span className="page-bar-name">{path}</span>
        </h1>
        {label !== undefined && <span className="page-bar-label">{label}</span>}
        {meta !== undefined && <span className="page-bar-meta">{meta}</span>}
        {(filters !== undefined || actions !== undefined) && (
          <div className="page-bar-actions">
            {filters}
            {actions}
          </div>
        )}
      </div>
    </header>
  );
}
