import type { ReactNode } from 'react';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { PageBar } from '../ui/PageBar';
import { FilterPanel } from './FilterPanel';
import type { PagedItems } from './usePagedItems';
import type { ListFilters } from './useListFilters';

/** Page bar with filters, feedback, skeleton on first load, the page's sections, "more". */
export function ListFrame({
  path,
  filters,
  paged,
  actions,
  children,
}: {
  path: string;
  filters: ListFilters;
  paged: PagedItems;
  actions?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="list-page">
      <PageBar path={path} filters={<FilterPanel filters={filters} />} actions={actions} />
      {paged.feedback}
      {paged.loading && !paged.loaded ? <LoadingSkeleton rows={5} /> : children}
      {paged.more && <div className="list-more">{paged.more}</div>}
    </div>
  );
}

export function CreateButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="btn btn-small" onClick={onClick}>
      {label}
    </button>
  );
}
