import { useEffect, useState } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { loadItemPages, type Item, type ItemQuery } from '../items/api';
import type { ListFilters } from './useListFilters';

export interface PagedItems {
  items: Item[];
  hasMore: boolean;
  loading: boolean;
  loaded: boolean;
  error: string | null;
  reload: () => void;
  feedback: JSX.Element | null;
  more: JSX.Element | null;
}

export function usePagedItems(filters: ListFilters, base: ItemQuery): PagedItems {
  const { t } = useLocale();
  const [pages, setPages] = useState(1);
  const baseKey = JSON.stringify(base);
  useEffect(() => setPages(1), [filters.key, baseKey]);
  const resource = useResource(
    () => loadItemPages({ ...base, ...filters.params }, pages),
    [filters.key, baseKey, pages],
  );
  const items = resource.data?.items ?? [];
  const hasMore = Boolean(resource.data?.has_more);
  const loaded = resource.data !== null || resource.error !== null;

  let feedback: JSX.Element | null = null;
  if (resource.error) {
    feedback = (
      <p className="error-note" role="alert">
        {resource.error}
      </p>
    );
  } else if (!resource.loading && filters.active && items.length === 0) {
    feedback = (
      <p className="filter-feedback" role="status">
        {t('Nenhum item corresponde aos filtros. Ajuste ou limpe o recorte em “filtros”.')}
      </p>
    );
  }

  const more = hasMore ? (
    <button
      type="button"
      className="btn btn-small btn-ghost"
      disabled={resource.loading}
      onClick={() => setPages((count) => count + 1)}
    >
      {t('ver mais itens')}
    </button>
  ) : null;

  return {
    items,
    hasMore,
    loading: resource.loading,
    loaded,
    error: resource.error,
    reload: resource.reload,
    feedback,
    more,
  };
}
