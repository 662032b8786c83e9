import { useCallback, useMemo } from 'react';
import { useSearchParams } from 'react-router-dom';
import {
  activeFilterCount,
  filterParams,
  readFilters,
  withKey,
  withoutFilters,
  type FilterParams,
  type FilterState,
  type Situation,
} from './filters';

export interface ListFilters {
  pageTypes: string;
  defaultSituation: Situation;
  state: FilterState;
  params: FilterParams;
  key: string;
  count: number;
  active: boolean;
  situation: Situation;
  set: (key: string, values: string[]) => void;
  reset: () => void;
}

export function useListFilters(pageTypes: string, defaultSituation: Situation = 'open'): ListFilters {
  const [search, setSearch] = useSearchParams();
  const state = useMemo(() => readFilters(search, defaultSituation), [search, defaultSituation]);
  const params = useMemo(() => filterParams(state), [state]);
  const key = JSON.stringify(params);
  const count = activeFilterCount(state, defaultSituation);
  // Filters replace the history entry: Back leaves the page instead of undoing a filter.
  const set = useCallback(
    (name: string, values: string[]) => setSearch((current) => withKey(current, name, values), { replace: true }),
    [setSearch],
  );
  const reset = useCallback(() => setSearch((current) => withoutFilters(current), { replace: true }), [setSearch]);
  return {
    pageTypes,
    defaultSituation,
    state,
    params,
    key,
    count,
    active: count > 0,
    situation: state.situation,
    set,
    reset,
  };
}
