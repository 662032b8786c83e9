import type { ReactNode } from 'react';

export function Section({
  title,
  hint,
  count,
  actions,
  collapsed = false,
  onToggle,
  hideEmpty = false,
  className,
  children,
}: {
  title: ReactNode;
  hint?: ReactNode;
  count?: number;
  actions?: ReactNode;
  collapsed?: boolean;
  onToggle?: () => void;
  hideEmpty?: boolean;
  className?: string;
  children?: ReactNode;
}) {
  if (hideEmpty && count === 0) return null;
  const heading = (
    <>
      <span className="section-hash" aria-hidden="true">
        ##
      </span>{' '}
      {title}
      {count !== undefined && count > 0 && <span className="section-count">{count}</span>}
    </>
  );
  return (
    <section className={className ? `section ${className}` : 'section'}>
      <div className="section-head">
        <h2 className="section-title">
          {onToggle ? (
            <button type="button" className="section-toggle" aria-expanded={!collapsed} onClick={onToggle}>
              <span className="section-caret" aria-hidden="true">
                {collapsed ? '▸' : '▾'}
              </span>{' '}
              {heading}
            </button>
          ) : (
            heading
          )}
        </h2>
        {actions !== undefined && <div className="section-actions">{actions}</div>}
      </div>
      {!collapsed && (
        <>
          {hint !== undefined && <p className="section-hint">{hint}</p>}
          <div className="section-body">{children}</div>
        </>
      )}
    </section>
  );
}
